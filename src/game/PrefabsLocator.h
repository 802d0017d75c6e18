#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <memory>
#include <string>

namespace engine {
struct Template;
}

namespace handoff {

// The scene-wide registry of templates: the level templates by level number, the aim line
// and the coin pick-up effect. It registers itself when it is created; callers reach it
// through Instance() without checks.
//
// Scene fields: "lineMarkerPref", "pickedUpFxPref" and "confettiPref", the asset paths of the
// templates ("Prefabs/LineMarker", "Prefabs/PickUpFx", "Prefabs/Confetti").
class PrefabsLocator final : public engine::Component {
    ENGINE_COMPONENT(PrefabsLocator)
public:
    // The registered registry; none before the first one is created. A registry whose object
    // has gone (with an unloaded scene) reads as none, and the next one registers.
    static engine::Ref<PrefabsLocator> Instance() { return instance; }

    // The template of level `number` (from 1): numbers past the template count repeat the
    // templates in order (11 -> 1, 20 -> 10, 21 -> 1). Logs "GetLevelPref " and the template
    // number. nullptr, with a log line, when the resource is missing, broken or has no
    // LevelInstancesLocator on its root.
    std::shared_ptr<const engine::Template> GetLevelPref(int number) const;
    // The template number that level `number` plays, without loading anything.
    static int TemplateNumberForLevel(int number);
    // The aim line's template (its root carries LineMarkerBeh); nullptr when missing.
    std::shared_ptr<const engine::Template> GetLineMarkerPref() const;
    // The coin pick-up effect's template; nullptr when missing.
    std::shared_ptr<const engine::Template> GetPickedUpFxPref() const;
    // The burst of confetti over the goal; nullptr when the field is empty or the file broken.
    std::shared_ptr<const engine::Template> GetConfettiPref() const;
    // There is no floating-text template: always throws std::logic_error (not implemented).
    [[noreturn]] void GetFlyTextPref() const;

    // Developer check: loads every level template and logs what came back.
    void DEBUG_TryAllLevels() const;

    void Describe(engine::FieldVisitor& visitor) override;

    std::string lineMarkerPref;
    std::string pickedUpFxPref;
    std::string confettiPref;

protected:
    // Registration: throws engine::PlainError, leaving Instance() as it is, while another
    // registry still exists.
    void Awake() override;

private:
    inline static engine::Ref<PrefabsLocator> instance;
};

} // namespace handoff
