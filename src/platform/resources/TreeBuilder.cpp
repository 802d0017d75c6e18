#include "platform/resources/TreeBuilder.h"

#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <set>

namespace engine {
namespace {

const std::set<std::string, std::less<>> kObjectKeys = {"name", "active", "layer", "transform", "components", "children"};
const std::set<std::string, std::less<>> kInstanceKeys = {"template", "name",     "active",   "layer",
                                                          "transform", "children", "overrides"};
// Built once: a set made from a list at every call cost an allocation per key, for every object.
const std::set<std::string, std::less<>> kTransformKeys = {"position", "rotation", "scale"};
const std::set<std::string, std::less<>> kComponentKeys = {"type", "enabled", "fields"};
const std::set<std::string, std::less<>> kOverrideKeys = {"path", "name", "active", "layer", "transform", "components"};

[[noreturn]] void Fail(const std::string& context, const std::string& what) { throw ContentError(context + ": " + what); }

std::string TypeOf(const nlohmann::json& v) { return v.type_name(); }

// `context` and `suffix` make the message's place; joined only when a key is refused.
void ExpectKeys(const nlohmann::json& node, const std::set<std::string, std::less<>>& allowed,
                const std::string& context, const char* suffix = "") {
    for (auto it = node.begin(); it != node.end(); ++it)
        if (!allowed.count(it.key())) Fail(context + suffix, "unknown key '" + it.key() + "'");
}

glm::vec3 ReadVec3(const nlohmann::json& t, const char* key, glm::vec3 fallback, const std::string& context,
                   const char* suffix) {
    auto it = t.find(key);
    if (it == t.end()) return fallback;
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
        !(*it)[2].is_number())
        Fail(context + suffix, std::string("field '") + key + "': expected an array of 3 numbers, got " + TypeOf(*it));
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

std::string ChildPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

} // namespace

TreeBuilder::TreeBuilder(Scene& scene) : scene(scene) {}

GameObject& TreeBuilder::Build(const nlohmann::json& node, const std::string& file, Transform* parent) {
    templateChain.clear();
    objectsBuilt = 0;
    GameObject& root = BuildNode(node, file, parent, nullptr, "", 0, 0, true);
    roots.push_back(&root);
    return root;
}

GameObject& TreeBuilder::BuildTemplate(const Template& tpl, Transform* parent) {
    templateChain.assign(1, {tpl.file, tpl.path});
    objectsBuilt = 0;
    GameObject& root = BuildNode(tpl.root, tpl.file, parent, nullptr, "", 0, 0, false);
    templateChain.clear();
    roots.push_back(&root);
    return root;
}

void TreeBuilder::ApplyCommon(GameObject& object, const nlohmann::json& node, const std::string& context) {
    if (auto it = node.find("name"); it != node.end()) {
        if (!it->is_string()) Fail(context, "field 'name': expected a text, got " + TypeOf(*it));
        object.SetName(it->get<std::string>());
    }
    if (auto it = node.find("layer"); it != node.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 31)
            Fail(context, "field 'layer': expected an integer from 0 to 31");
        object.SetLayer(it->get<int>());
    }
    if (auto it = node.find("transform"); it != node.end()) {
        if (!it->is_object()) Fail(context, "field 'transform': expected an object, got " + TypeOf(*it));
        ExpectKeys(*it, kTransformKeys, context, ": transform");
        Transform& t = object.GetTransform();
        t.SetLocalPosition(ReadVec3(*it, "position", t.LocalPosition(), context, ": transform"));
        if (it->contains("rotation"))
            t.SetLocalEulerAngles(ReadVec3(*it, "rotation", glm::vec3(0.0f), context, ": transform"));
        t.SetLocalScale(ReadVec3(*it, "scale", t.LocalScale(), context, ": transform"));
    }
}

void TreeBuilder::AddComponents(GameObject& object, const nlohmann::json& list, const std::string& context,
                                GameObject* scopeRoot, bool createMissing) {
    if (!list.is_array()) Fail(context, "field 'components': expected an array, got " + TypeOf(list));
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& entry = list[i];
        std::string entryContext = context + ": components[" + std::to_string(i) + "]";
        if (!entry.is_object()) Fail(entryContext, "expected an object, got " + TypeOf(entry));
        ExpectKeys(entry, kComponentKeys, entryContext);
        auto type = entry.find("type");
        if (type == entry.end() || !type->is_string()) Fail(entryContext, "field 'type': expected a component type name");
        const std::string typeName = type->get<std::string>();
        entryContext = context + ": component " + typeName;
        Component* component = nullptr;
        if (!createMissing) {
            for (const auto& c : object.Components())
                if (c->TypeName() == typeName) {
                    component = c.get();
                    break;
                }
            if (!component) Fail(entryContext, "the object has no component of this type to override");
        } else {
            std::unique_ptr<Component> fresh = ComponentRegistry::Create(typeName);
            if (!fresh) Fail(entryContext, "unknown component type '" + typeName + "'");
            component = &object.Attach(std::move(fresh), false);
            created.push_back(component);
        }
        if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
            if (!enabled->is_boolean()) Fail(entryContext, "field 'enabled': expected true or false");
            component->SetEnabled(enabled->get<bool>());
        }
        if (auto fields = entry.find("fields"); fields != entry.end()) {
            if (!fields->is_object()) Fail(entryContext, "field 'fields': expected an object, got " + TypeOf(*fields));
            JsonFieldReader reader(*fields, entryContext, scopeRoot, &scene, references);
            component->Describe(reader);
            reader.RejectUnknownFields();
        }
    }
}

void TreeBuilder::ApplyOverrides(GameObject& instance, const nlohmann::json& overrides, const std::string& context,
                                 GameObject* scopeRoot) {
    if (!overrides.is_array()) Fail(context, "field 'overrides': expected an array, got " + TypeOf(overrides));
    for (size_t i = 0; i < overrides.size(); ++i) {
        const nlohmann::json& entry = overrides[i];
        std::string entryContext = context + ": overrides[" + std::to_string(i) + "]";
        if (!entry.is_object()) Fail(entryContext, "expected an object");
        ExpectKeys(entry, kOverrideKeys, entryContext);
        auto pathIt = entry.find("path");
        if (pathIt != entry.end() && !pathIt->is_string()) Fail(entryContext, "field 'path': expected a text");
        std::string path = pathIt != entry.end() ? pathIt->get<std::string>() : std::string();
        Transform* target = instance.GetTransform().Find(path);
        if (!target) Fail(entryContext, "field 'path': no object '" + path + "' in the template");
        GameObject& object = target->GetGameObject();
        ApplyCommon(object, entry, entryContext);
        if (auto active = entry.find("active"); active != entry.end()) {
            if (!active->is_boolean()) Fail(entryContext, "field 'active': expected true or false");
            object.SetActive(active->get<bool>());
        }
        // Override fields may name objects of the outer tree, so they use the outer scope.
        if (auto comps = entry.find("components"); comps != entry.end())
            AddComponents(object, *comps, entryContext, scopeRoot, false);
    }
}

GameObject& TreeBuilder::BuildNode(const nlohmann::json& node, const std::string& file, Transform* parent,
                                   GameObject* scopeRoot, const std::string& objectPath, int depth,
                                   int templateNesting, bool sceneLevel) {
    std::string shownPath = objectPath;
    if (shownPath.empty())
        shownPath = node.is_object() && node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>()
                                                                                          : std::string("<root>");
    std::string context = file + ": object '" + shownPath + "'";
    if (depth > kMaxDepth) Fail(context, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!node.is_object()) Fail(context, "expected an object, got " + TypeOf(node));

    // References resolve from `scope`: the root of the file being read, or the scene's roots
    // (null) for objects written directly in a scene file.
    GameObject* object = nullptr;
    GameObject* scope = scopeRoot;
    if (auto tplIt = node.find("template"); tplIt != node.end()) {
        ExpectKeys(node, kInstanceKeys, context);
        if (!tplIt->is_string()) Fail(context, "field 'template': expected a template path");
        if (templateNesting >= kMaxTemplateNesting)
            Fail(context, "templates nested deeper than " + std::to_string(kMaxTemplateNesting) + " levels");
        std::shared_ptr<const Template> nested = Resources::LoadTemplate(tplIt->get<std::string>());
        if (!nested) Fail(context, "field 'template': cannot load template \"" + tplIt->get<std::string>() + "\"");
        for (const auto& [chainFile, chainPath] : templateChain) {
            if (chainFile != nested->file) continue;
            std::string loop;
            for (const auto& link : templateChain)
                loop += link.second + " -> ";
            Fail(context, "field 'template': \"" + nested->path + "\" instances itself (" + loop + nested->path + ")");
        }
        // The nested template's own references start at its own root.
        templateChain.emplace_back(nested->file, nested->path);
        object = &BuildNode(nested->root, nested->file, parent, nullptr, "", 0, templateNesting + 1, false);
        templateChain.pop_back();
        if (!scope && !sceneLevel) scope = object;
        ApplyCommon(*object, node, context);
        if (auto active = node.find("active"); active != node.end()) {
            if (!active->is_boolean()) Fail(context, "field 'active': expected true or false");
            object->SetActive(active->get<bool>());
        }
        if (auto overrides = node.find("overrides"); overrides != node.end())
            ApplyOverrides(*object, *overrides, context, scope);
    } else {
        ExpectKeys(node, kObjectKeys, context);
        if (++objectsBuilt > kMaxObjects)
            Fail(context, "more than " + std::to_string(kMaxObjects) +
                              " objects: a template may build at most that many, with the templates it nests");
        object = &World::Current().CreateObject("GameObject", &scene);
        built.emplace_back(object);
        if (parent) object->GetTransform().SetParent(parent, false);
        ApplyCommon(*object, node, context);
        if (auto active = node.find("active"); active != node.end()) {
            if (!active->is_boolean()) Fail(context, "field 'active': expected true or false");
            object->SetActive(active->get<bool>());
        }
        if (!scope && !sceneLevel) scope = object;
        if (auto comps = node.find("components"); comps != node.end()) AddComponents(*object, *comps, context, scope, true);
    }
    if (auto children = node.find("children"); children != node.end()) {
        if (!children->is_array()) Fail(context, "field 'children': expected an array, got " + TypeOf(*children));
        for (const auto& child : *children) {
            // Only a text name goes into the path; BuildNode rejects any other.
            auto nameIt = child.is_object() ? child.find("name") : child.end();
            std::string name = !child.is_object()                             ? std::string("?")
                               : nameIt == child.end() || !nameIt->is_string() ? std::string("GameObject")
                                                                               : nameIt->get<std::string>();
            BuildNode(child, file, &object->GetTransform(), scope, ChildPath(objectPath, name), depth + 1,
                      templateNesting, sceneLevel);
        }
    }
    return *object;
}

void TreeBuilder::BindReferences() {
    for (PendingReference& ref : references) {
        GameObject* target = nullptr;
        if (ref.scopeRoot) {
            Transform* t = ref.scopeRoot->GetTransform().Find(ref.path);
            target = t ? &t->GetGameObject() : nullptr;
        } else if (ref.scene) {
            // Scene-level paths start with the name of a root object.
            std::string_view path(ref.path);
            size_t slash = path.find('/');
            std::string_view rootName = path.substr(0, slash);
            for (GameObject* root : ref.scene->RootObjects()) {
                if (root->Name() != rootName) continue;
                if (slash == std::string_view::npos) {
                    target = root;
                } else if (Transform* t = root->GetTransform().Find(path.substr(slash + 1))) {
                    target = &t->GetGameObject();
                }
                if (target) break;
            }
        }
        if (!target) throw ContentError(ref.context + ": no object at path '" + ref.path + "'");
        if (!ref.binder.assign(target))
            throw ContentError(ref.context + ": object '" + ref.path + "' has no " + ref.binder.typeName);
        // Whatever holds an object or its transform may read its pose (a hand the ball is put
        // into); a component named by a reference says itself whether it reads its pose.
        if (ref.binder.typeName == "Transform" || ref.binder.typeName == "GameObject")
            target->GetTransform().MarkPoseRead();
    }
    references.clear();
}

void TreeBuilder::Awaken() {
    World& world = World::Current();
    for (Component* c : created) world.RegisterComponent(*c);
    std::vector<Ref<Component>> handles(created.begin(), created.end());
    for (auto& handle : handles)
        if (Component* c = handle.Get()) world.AwakeComponent(*c);
    created.clear();
}

void TreeBuilder::Abandon() {
    // Nothing was awoken, so no hooks run; objects simply go.
    World& world = World::Current();
    for (auto& object : built)
        if (GameObject* o = object.Get()) world.DestroyImmediate(*o);
    built.clear();
    created.clear();
    references.clear();
    roots.clear();
}

namespace {

GameObject* InstantiateInto(const Template& tpl, Transform* parent, const glm::vec3* position, const glm::quat* rotation) {
    World& world = World::Current();
    Scene& scene = parent ? *parent->GetGameObject().GetScene() : world.ActiveScene();
    TreeBuilder builder(scene);
    try {
        GameObject& root = builder.BuildTemplate(tpl, parent);
        if (position) root.GetTransform().SetPosition(*position);
        if (rotation) root.GetTransform().SetRotation(*rotation);
        builder.BindReferences();
        builder.Awaken();
        return &root;
    } catch (const ContentError& e) {
        Log::Write(std::string("Instantiate failed: ") + e.what());
        builder.Abandon();
        return nullptr;
    }
}

} // namespace

GameObject* Instantiate(const Template& tpl, Transform* parent) { return InstantiateInto(tpl, parent, nullptr, nullptr); }

GameObject* Instantiate(const Template& tpl, const glm::vec3& position, const glm::quat& rotation, Transform* parent) {
    return InstantiateInto(tpl, parent, &position, &rotation);
}

GameObject* Instantiate(std::string_view templatePath, Transform* parent) {
    std::shared_ptr<const Template> tpl = Resources::LoadTemplate(templatePath);
    if (!tpl) return nullptr;
    return Instantiate(*tpl, parent);
}

} // namespace engine
