/*
 * Turns level numbers and configured asset paths into loaded templates. Level requests are first
 * mapped onto the existing templates, then loaded and checked for the component that the level
 * code needs on the root; the other getters load a path from the scene fields. Awake puts the
 * object into the static slot that Instance() reads.
 */
#include "game/PrefabsLocator.h"

#include "persistence/GameParams.h"
#include "platform/Log.h"
#include "platform/core/Errors.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"

#include <stdexcept>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(PrefabsLocator);

namespace {

// Whether the template's root object carries a component of `typeName`.
bool RootCarries(const engine::Template& tpl, std::string_view typeName) {
    // The test reads the raw JSON, before anything is instantiated. Each step checks the kind of
    // value first, so a malformed template yields false instead of a JSON type error. Children are
    // not searched.
    const nlohmann::json& root = tpl.root;
    if (!root.is_object()) return false;
    auto components = root.find("components");
    if (components == root.end() || !components->is_array()) return false;
    for (const auto& component : *components)
        if (component.is_object() && component.contains("type") && component["type"].is_string() &&
            component["type"].get_ref<const std::string&>() == typeName)
            return true;
    return false;
}

std::shared_ptr<const engine::Template> LoadByPath(const std::string& path) {
    // An unset field means no template, so the loader is not asked.
    if (path.empty()) return nullptr;
    return engine::Resources::LoadTemplate(path);
}

} // namespace

void PrefabsLocator::Awake() {
    // A registry that went with an unloaded scene reads as none and is simply replaced.
    if (PrefabsLocator* current = instance.Get(); current && current != this) throw engine::PlainError();
    instance = engine::Ref<PrefabsLocator>(this);
}

int PrefabsLocator::TemplateNumberForLevel(int number) {
    const int count = GameParams::Instance().GetAllLevelsCount();
    // Subtracting 1 before the remainder and adding it after keeps the result within 1 to count.
    // With 10 templates, level 20 gives 19 % 10 + 1 = 10, where 20 % 10 would give 0. Numbers up
    // to the count pass through unchanged, and the count must not be zero.
    if (number > count) number = (number - 1) % count + 1;
    return number;
}

std::shared_ptr<const engine::Template> PrefabsLocator::GetLevelPref(int number) const {
    const int templateNumber = TemplateNumberForLevel(number);
    engine::Log::Write("GetLevelPref " + std::to_string(templateNumber));
    const std::string path = "Levels/" + std::to_string(templateNumber);
    std::shared_ptr<const engine::Template> tpl = engine::Resources::LoadTemplate(path);
    if (!tpl) return nullptr;
    if (!RootCarries(*tpl, "LevelInstancesLocator")) {
        // The conditional yields a temporary, which the const reference keeps alive. A missing or
        // non-string name is logged as "<root>".
        const nlohmann::json& name = tpl->root.contains("name") ? tpl->root["name"] : nlohmann::json();
        engine::Log::Write(tpl->file + ": object '" +
                           (name.is_string() ? name.get<std::string>() : "<root>") +
                           "': expected a LevelInstancesLocator on the root of a level template");
        return nullptr;
    }
    return tpl;
}

std::shared_ptr<const engine::Template> PrefabsLocator::GetLineMarkerPref() const {
    return LoadByPath(lineMarkerPref);
}

std::shared_ptr<const engine::Template> PrefabsLocator::GetPickedUpFxPref() const {
    return LoadByPath(pickedUpFxPref);
}

void PrefabsLocator::GetFlyTextPref() const {
    throw std::logic_error("The method or operation is not implemented.");
}

void PrefabsLocator::DEBUG_TryAllLevels() const {
    const int count = GameParams::Instance().GetAllLevelsCount();
    for (int i = 1; i <= count; ++i) {
        // These numbers never exceed the count, so each template is tried once under its own
        // number. A failed one does not stop the loop.
        std::shared_ptr<const engine::Template> tpl = GetLevelPref(i);
        engine::Log::Write("Levels/" + std::to_string(i) + ": " + (tpl ? tpl->file : std::string("none")));
    }
}

std::shared_ptr<const engine::Template> PrefabsLocator::GetConfettiPref() const {
    if (confettiPref.empty()) return nullptr;
    return LoadByPath(confettiPref);
}

void PrefabsLocator::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("lineMarkerPref", lineMarkerPref);
    visitor.Field("pickedUpFxPref", pickedUpFxPref);
    visitor.Field("confettiPref", confettiPref);
}

} // namespace handoff
