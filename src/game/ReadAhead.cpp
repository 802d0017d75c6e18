/*
 * Walks scene or template JSON and loads the templates, models and animator controllers it names,
 * before they are needed. Tree and Template call each other: a node may name a template, whose own
 * tree is walked in turn. The loaded assets are not returned; the loading itself is the purpose.
 */
#include "game/ReadAhead.h"

#include "platform/anim/AnimatorController.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/GltfFile.h"
#include "platform/resources/Resources.h"

#include <set>
#include <string>

namespace handoff {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
    // The length test comes first, since the subtraction would wrap around for a shorter text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Reader {
public:
    void Template(std::string_view path) {
        // Marking the path before its tree is walked loads each template once and ends the
        // recursion if templates refer to each other in a circle.
        if (!templates.insert(std::string(path)).second) return;
        if (auto tpl = engine::Resources::LoadTemplate(path)) Tree(tpl->root);
    }

    void Tree(const nlohmann::json& node) {
        if (node.is_array()) {
            for (const nlohmann::json& item : node)
                Tree(item);
            return;
        }
        if (!node.is_object()) return;
        if (auto it = node.find("template"); it != node.end() && it->is_string())
            Template(it->get_ref<const std::string&>());
        if (auto it = node.find("components"); it != node.end() && it->is_array())
            for (const nlohmann::json& component : *it)
                Component(component);
        // These keys can hold further nodes, and so further templates and components.
        for (const char* key : {"children", "overrides", "objects"})
            if (auto it = node.find(key); it != node.end()) Tree(*it);
    }

private:
    void Component(const nlohmann::json& component) {
        if (!component.is_object()) return;
        auto fields = component.find("fields");
        if (fields == component.end() || !fields->is_object()) return;
        auto type = component.find("type");
        const bool animator = type != component.end() && type->is_string() && *type == "Animator";
        for (const auto& [name, value] : fields->items()) {
            if (!value.is_string()) continue;
            const std::string& text = value.get_ref<const std::string&>();
            // Any component's field can name a model, so only the ending counts. A controller is
            // recognised by component type and field name instead. insert() reports whether the
            // path is new, which limits each to one load.
            if (EndsWith(text, ".gltf") && models.insert(text).second) engine::ModelAsset::Load(text);
            if (animator && name == "controller" && controllers.insert(text).second)
                engine::AnimatorController::Load(text);
        }
    }

    std::set<std::string> templates, models, controllers;
    // A character's model and its animator controller read the same glTF: parsed once.
    engine::GltfParseScope gltfParses;
};

} // namespace

void ReadAhead(const nlohmann::json& objects) {
    // The temporary lives until the walk is done, so its path sets and parse scope cover exactly
    // one call.
    Reader().Tree(objects);
}

void ReadTemplateAhead(std::string_view templatePath) {
    Reader().Template(templatePath);
}

} // namespace handoff
