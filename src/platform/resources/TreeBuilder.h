#pragma once

#include "platform/core/Ref.h"
#include "platform/resources/JsonFieldReader.h"
#include "platform/resources/Template.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine {

class GameObject;
class Scene;
class Transform;
class Component;

// Builds game objects from the JSON object-tree format of scenes and templates:
//   {"name", "active", "layer", "transform": {"position", "rotation" (Euler degrees), "scale"},
//    "components": [{"type", "enabled", "fields": {...}}], "children": [...]}
// or a nested template instance:
//   {"template": "Prefabs/Hero", "name", "active", "layer", "transform", "children",
//    "overrides": [{"path": "Body/Trigger", "active", "components": [{"type", "fields"}]}]}
// Building runs no hooks; Finish() binds the references and then runs the created and
// enabled hooks in tree order. On a ContentError the caller calls Abandon().
class TreeBuilder {
public:
    static constexpr int kMaxDepth = 64;         // object nesting inside one file
    static constexpr int kMaxTemplateNesting = 8; // templates inside templates
    // Objects one template may build, with the templates it nests: about 4,500 heroes, far
    // beyond any level, and a bound on what a wrong file can make the game build (and hold).
    static constexpr int kMaxObjects = 100'000;

    explicit TreeBuilder(Scene& scene);

    // Builds one object tree under `parent` (a root of the scene when null). Throws ContentError.
    GameObject& Build(const nlohmann::json& node, const std::string& file, Transform* parent);
    // Builds an instance of a template. Throws ContentError.
    GameObject& BuildTemplate(const Template& tpl, Transform* parent);
    // Binds every reference read so far. Throws ContentError on a path that names nothing.
    void BindReferences();
    // Runs the created and enabled hooks of every component built, in tree order.
    void Awaken();
    // Destroys everything built so far, without hooks.
    void Abandon();
    const std::vector<GameObject*>& BuiltRoots() const { return roots; }

private:
    GameObject& BuildNode(const nlohmann::json& node, const std::string& file, Transform* parent,
                          GameObject* scopeRoot, const ObjectPath& objectPath, int depth, int templateNesting,
                          bool sceneLevel);
    void ApplyCommon(GameObject& object, const nlohmann::json& node, const ContentPlace& place);
    void AddComponents(GameObject& object, const nlohmann::json& list, const ContentPlace& place,
                       GameObject* scopeRoot, bool createMissing);
    void ApplyOverrides(GameObject& instance, const nlohmann::json& overrides, const ContentPlace& place,
                        GameObject* scopeRoot);

    Scene& scene;
    // The templates being built, outermost first (file, asset path): one that appears again
    // inside itself is refused by name.
    std::vector<std::pair<std::string, std::string>> templateChain;
    int objectsBuilt = 0;
    std::vector<GameObject*> roots;
    std::vector<Component*> created;
    PendingReferences references;
    JsonFieldReader reader; // after `references`, which it fills
    std::vector<Ref<GameObject>> built;
};

// Instantiates a template in the current world. Returns nullptr, with a log line naming the
// file, the object path and the field, when the template is broken; nothing is left behind.
GameObject* Instantiate(const Template& tpl, Transform* parent = nullptr);
GameObject* Instantiate(const Template& tpl, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
// Loads the template by asset path, then instantiates it.
GameObject* Instantiate(std::string_view templatePath, Transform* parent = nullptr);

} // namespace engine
