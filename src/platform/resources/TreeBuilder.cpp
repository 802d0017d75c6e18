/*
 * Turns JSON object trees into live game objects in three passes. Building creates the objects and
 * components and reads their fields, but merely collects the references found there, since a field
 * may name an object that comes later in the tree. Binding then resolves the collected paths
 * against the finished tree, and awakening registers the components and awakens them. The passes
 * share the builder's lists of objects, components and references, so they must run in that order.
 * Broken content is thrown as ContentError from the first two passes, and InstantiateInto answers
 * it by abandoning whatever was built.
 */
#include "platform/resources/TreeBuilder.h"

#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace engine {
namespace {

// Keys are looked up as string_views: a plain C string would be measured again at every
// comparison inside the object's map.
using namespace std::string_view_literals;

// The keys each kind of entry may hold: a few, so a look along the list beats a search tree.
constexpr std::string_view kObjectKeys[] = {"name", "active", "layer", "transform", "components", "children"};
// There is no "components" key here: an instance changes the components of its template through
// "overrides", and a "components" list beside "template" is refused as an unknown key.
constexpr std::string_view kInstanceKeys[] = {"template", "name", "active", "layer", "transform", "children", "overrides"};
constexpr std::string_view kTransformKeys[] = {"position", "rotation", "scale"};
constexpr std::string_view kComponentKeys[] = {"type", "enabled", "fields"};
constexpr std::string_view kOverrideKeys[] = {"path", "name", "active", "layer", "transform", "components"};

[[noreturn]] void Fail(const ContentPlace& place, const std::string& what) {
    throw ContentError(place.Text() + ": " + what);
}

std::string TypeOf(const nlohmann::json& v) { return v.type_name(); }

// A misspelt key stops the build instead of being ignored: "positon" in a transform is an error,
// not a silent default. it.key() throws on anything but an object, so callers check is_object()
// first.
template <size_t N>
void ExpectKeys(const nlohmann::json& node, const std::string_view (&allowed)[N], const ContentPlace& place) {
    for (auto it = node.begin(); it != node.end(); ++it)
        if (std::find(std::begin(allowed), std::end(allowed), std::string_view(it.key())) == std::end(allowed))
            Fail(place, "unknown key '" + it.key() + "'");
}

// A missing key yields `fallback`, while a key that is present must be right: [1, 2] and [1, "2",
// 3] both throw rather than fall back.
glm::vec3 ReadVec3(const nlohmann::json& t, const char* key, glm::vec3 fallback, const ContentPlace& place) {
    auto it = t.find(std::string_view(key));
    if (it == t.end()) return fallback;
    if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
        !(*it)[2].is_number())
        Fail(place, std::string("field '") + key + "': expected an array of 3 numbers, got " + TypeOf(*it));
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

} // namespace

TreeBuilder::TreeBuilder(Scene& scene) : scene(scene), reader(&scene, references) {}

// Scene-level objects get a null scope, so their references are looked up among the scene's roots.
// The references stay unbound on return, which lets a caller build several trees that name each
// other and bind them together afterwards.
GameObject& TreeBuilder::Build(const nlohmann::json& node, const std::string& file, Transform* parent) {
    // A build that threw may have left links in the chain, so it is emptied first. The object
    // count also restarts here, which makes kMaxObjects a limit for one call, not for the
    // builder's lifetime.
    templateChain.clear();
    objectsBuilt = 0;
    GameObject& root = BuildNode(node, file, parent, nullptr, ObjectPath(), 0, 0, true);
    roots.push_back(&root);
    return root;
}

GameObject& TreeBuilder::BuildTemplate(const Template& tpl, Transform* parent) {
    // The chain starts with the template itself, so a template that directly instances itself is
    // caught at its first nested instance.
    templateChain.assign(1, {tpl.file, tpl.path});
    objectsBuilt = 0;
    GameObject& root = BuildNode(tpl.root, tpl.file, parent, nullptr, ObjectPath(), 0, 0, false);
    templateChain.clear();
    roots.push_back(&root);
    return root;
}

// An absent key leaves the object's value alone, so the same code serves new objects, instance
// roots and overrides. "active" is not handled here; callers apply it themselves after this
// returns.
void TreeBuilder::ApplyCommon(GameObject& object, const nlohmann::json& node, const ContentPlace& place) {
    if (auto it = node.find("name"sv); it != node.end()) {
        if (!it->is_string()) Fail(place, "field 'name': expected a text, got " + TypeOf(*it));
        object.SetName(it->get<std::string>());
    }
    if (auto it = node.find("layer"sv); it != node.end()) {
        // The range is checked on the wide integer before the value is narrowed to int. A number
        // written as 3.0 is refused too, because JSON parsing stores it as a float.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 31)
            Fail(place, "field 'layer': expected an integer from 0 to 31");
        object.SetLayer(it->get<int>());
    }
    if (auto it = node.find("transform"sv); it != node.end()) {
        if (!it->is_object()) Fail(place, "field 'transform': expected an object, got " + TypeOf(*it));
        const ContentPlace transformPlace(place, ": transform");
        ExpectKeys(*it, kTransformKeys, transformPlace);
        Transform& t = object.GetTransform();
        // The current value is the fallback, so an override that gives just "scale" keeps the
        // position set by the template.
        t.SetLocalPosition(ReadVec3(*it, "position", t.LocalPosition(), transformPlace));
        if (it->contains("rotation"sv))
            t.SetLocalEulerAngles(ReadVec3(*it, "rotation", glm::vec3(0.0f), transformPlace));
        t.SetLocalScale(ReadVec3(*it, "scale", t.LocalScale(), transformPlace));
    }
}

// With `createMissing` each entry attaches a new component; without it, the entry changes one that
// the object already has. Errors name the entry by its index until its type is known, and by the
// type name from then on.
void TreeBuilder::AddComponents(GameObject& object, const nlohmann::json& list, const ContentPlace& place,
                                GameObject* scopeRoot, bool createMissing) {
    if (!list.is_array()) Fail(place, "field 'components': expected an array, got " + TypeOf(list));
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& entry = list[i];
        const ContentPlace entryPlace(place, ": components", {}, static_cast<int>(i));
        if (!entry.is_object()) Fail(entryPlace, "expected an object, got " + TypeOf(entry));
        ExpectKeys(entry, kComponentKeys, entryPlace);
        auto type = entry.find("type"sv);
        if (type == entry.end() || !type->is_string()) Fail(entryPlace, "field 'type': expected a component type name");
        const std::string& typeName = type->get_ref<const std::string&>();
        const ContentPlace componentPlace(place, ": component ", typeName);
        Component* component = nullptr;
        // The first component of the type is taken, so when an object has two of them the second
        // cannot be reached by an override. An overridden component is already in `created` from
        // the build of its template, so it is not added again.
        if (!createMissing) {
            for (const auto& c : object.Components())
                if (c->TypeName() == typeName) {
                    component = c.get();
                    break;
                }
            if (!component) Fail(componentPlace, "the object has no component of this type to override");
        } else {
            std::unique_ptr<Component> fresh = ComponentRegistry::Create(typeName);
            if (!fresh) Fail(componentPlace, "unknown component type '" + typeName + "'");
            component = &object.Attach(std::move(fresh), false);
            // Components are recorded as they are attached, an object's own before those of its
            // children, and Awaken follows this order.
            created.push_back(component);
        }
        if (auto enabled = entry.find("enabled"sv); enabled != entry.end()) {
            if (!enabled->is_boolean()) Fail(componentPlace, "field 'enabled': expected true or false");
            component->SetEnabled(enabled->get<bool>());
        }
        if (auto fields = entry.find("fields"sv); fields != entry.end()) {
            if (!fields->is_object()) Fail(componentPlace, "field 'fields': expected an object, got " + TypeOf(*fields));
            reader.Read(*fields, componentPlace, scopeRoot, *component);
        }
    }
}

// Runs after the nested template is built and before the instance's extra children are added, so a
// path can reach the template's objects but not those children. Entries apply in list order: when
// two set the same value on one object, the later one wins.
void TreeBuilder::ApplyOverrides(GameObject& instance, const nlohmann::json& overrides, const ContentPlace& place,
                                 GameObject* scopeRoot) {
    if (!overrides.is_array()) Fail(place, "field 'overrides': expected an array, got " + TypeOf(overrides));
    for (size_t i = 0; i < overrides.size(); ++i) {
        const nlohmann::json& entry = overrides[i];
        const ContentPlace entryPlace(place, ": overrides", {}, static_cast<int>(i));
        if (!entry.is_object()) Fail(entryPlace, "expected an object");
        ExpectKeys(entry, kOverrideKeys, entryPlace);
        auto pathIt = entry.find("path"sv);
        if (pathIt != entry.end() && !pathIt->is_string()) Fail(entryPlace, "field 'path': expected a text");
        const std::string_view path =
            pathIt != entry.end() ? std::string_view(pathIt->get_ref<const std::string&>()) : std::string_view();
        Transform* target = instance.GetTransform().Find(path);
        if (!target) Fail(entryPlace, "field 'path': no object '" + std::string(path) + "' in the template");
        GameObject& object = target->GetGameObject();
        ApplyCommon(object, entry, entryPlace);
        if (auto active = entry.find("active"sv); active != entry.end()) {
            if (!active->is_boolean()) Fail(entryPlace, "field 'active': expected true or false");
            object.SetActive(active->get<bool>());
        }
        // Override fields may name objects of the outer tree, so they use the outer scope.
        if (auto comps = entry.find("components"sv); comps != entry.end())
            AddComponents(object, *comps, entryPlace, scopeRoot, false);
    }
}

// Builds one node and then recurses into its children. `depth` restarts at 0 in a nested template
// while `templateNesting` grows, so together they bound the recursion: depths 0 to 64 in nestings
// 0 to 8 allow 65 * 9 = 585 levels before a node is refused.
GameObject& TreeBuilder::BuildNode(const nlohmann::json& node, const std::string& file, Transform* parent,
                                   GameObject* scopeRoot, const ObjectPath& objectPath, int depth,
                                   int templateNesting, bool sceneLevel) {
    // The file's root is shown by its own name.
    std::string_view rootName = "<root>";
    if (objectPath.TextEmpty() && node.is_object())
        if (auto name = node.find("name"sv); name != node.end() && name->is_string())
            rootName = name->get_ref<const std::string&>();
    const ContentPlace filePlace(file);
    // The place is made before the node's kind is checked, because those checks report through it.
    const ContentPlace place(filePlace, objectPath, rootName);
    if (depth > kMaxDepth) Fail(place, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!node.is_object()) Fail(place, "expected an object, got " + TypeOf(node));

    // References resolve from `scope`: the root of the file being read, or the scene's roots
    // (null) for objects written directly in a scene file.
    GameObject* object = nullptr;
    GameObject* scope = scopeRoot;
    if (auto tplIt = node.find("template"sv); tplIt != node.end()) {
        ExpectKeys(node, kInstanceKeys, place);
        if (!tplIt->is_string()) Fail(place, "field 'template': expected a template path");
        if (templateNesting >= kMaxTemplateNesting)
            Fail(place, "templates nested deeper than " + std::to_string(kMaxTemplateNesting) + " levels");
        const std::string& templatePath = tplIt->get_ref<const std::string&>();
        std::shared_ptr<const Template> nested = Resources::LoadTemplate(templatePath);
        if (!nested) Fail(place, "field 'template': cannot load template \"" + templatePath + "\"");
        // Links are compared by file, since "Levels/1" and "Levels/1.json" can name the same one.
        // If A instances B and B instances A, the chain holds A and B, and the message reads "A ->
        // B -> A".
        for (const auto& [chainFile, chainPath] : templateChain) {
            if (chainFile != nested->file) continue;
            std::string loop;
            for (const auto& link : templateChain)
                loop += link.second + " -> ";
            Fail(place, "field 'template': \"" + nested->path + "\" instances itself (" + loop + nested->path + ")");
        }
        // The nested template's own references start at its own root.
        templateChain.emplace_back(nested->file, nested->path);
        // The object path restarts along with the file, so an error inside the nested template
        // names that file and the place within it. `parent` is passed straight on: an instance
        // node creates no object of its own.
        object = &BuildNode(nested->root, nested->file, parent, nullptr, ObjectPath(), 0, templateNesting + 1, false);
        // Only templates still being built stay in the chain, so two siblings may instance the
        // same template.
        templateChain.pop_back();
        // Reached with no scope when the root of a template file is itself an instance: the nested
        // root then serves as the scope of the outer file.
        if (!scope && !sceneLevel) scope = object;
        // The instance's own values go on after the nested tree is complete, so they win over
        // those written in the template.
        ApplyCommon(*object, node, place);
        if (auto active = node.find("active"sv); active != node.end()) {
            if (!active->is_boolean()) Fail(place, "field 'active': expected true or false");
            object->SetActive(active->get<bool>());
        }
        if (auto overrides = node.find("overrides"sv); overrides != node.end())
            ApplyOverrides(*object, *overrides, place, scope);
    } else {
        ExpectKeys(node, kObjectKeys, place);
        // Nested templates share this counter, and instance nodes do not add to it. The 100,000th
        // object is still built; the next one is refused before it is created.
        if (++objectsBuilt > kMaxObjects)
            Fail(place, "more than " + std::to_string(kMaxObjects) +
                            " objects: a template may build at most that many, with the templates it nests");
        object = &World::Current().CreateObject("GameObject", &scene);
        // Recorded before any step that can reject the content, so Abandon finds the object even
        // when its own name or components are wrong.
        built.emplace_back(object);
        if (parent) object->GetTransform().SetParent(parent, false);
        ApplyCommon(*object, node, place);
        if (auto active = node.find("active"sv); active != node.end()) {
            if (!active->is_boolean()) Fail(place, "field 'active': expected true or false");
            object->SetActive(active->get<bool>());
        }
        // Set before the components are read, so that references on the root's own components
        // already resolve from that root.
        if (!scope && !sceneLevel) scope = object;
        if (auto comps = node.find("components"sv); comps != node.end()) AddComponents(*object, *comps, place, scope, true);
    }
    // Shared by both branches: children written on an instance node hang under the root of the
    // instance, but belong to the outer file, with its scope, path and depth.
    if (auto children = node.find("children"sv); children != node.end()) {
        if (!children->is_array()) Fail(place, "field 'children': expected an array, got " + TypeOf(*children));
        for (const auto& child : *children) {
            // Only a text name goes into the path; BuildNode rejects any other.
            auto nameIt = child.is_object() ? child.find("name"sv) : child.end();
            // An unnamed child appears in the path as "GameObject", the name it is created with
            // below.
            const std::string_view name = !child.is_object()                             ? std::string_view("?")
                                          : nameIt == child.end() || !nameIt->is_string() ? std::string_view("GameObject")
                                                                                          : std::string_view(nameIt->get_ref<const std::string&>());
            BuildNode(child, file, &object->GetTransform(), scope, ObjectPath(objectPath, name), depth + 1,
                      templateNesting, sceneLevel);
        }
    }
    return *object;
}

// Must follow the building of all the trees that name each other. A throw leaves the list
// uncleared, and Abandon empties it.
void TreeBuilder::BindReferences() {
    references.ForEach([&](PendingReference& ref) {
        GameObject* target = nullptr;
        if (ref.scopeRoot) {
            Transform* t = ref.scopeRoot->GetTransform().Find(ref.path);
            target = t ? &t->GetGameObject() : nullptr;
        } else if (ref.scene) {
            // Scene-level paths start with the name of a root object.
            std::string_view path(ref.path);
            size_t slash = path.find('/');
            std::string_view rootName = path.substr(0, slash);
            // For "Hero/Body/Trigger" the root name is "Hero" and "Body/Trigger" is searched below
            // it. Root names may repeat: a root without the rest of the path is passed over and
            // the next one of that name is tried.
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
        if (!target) throw ContentError(ref.Context() + ": no object at path '" + ref.path + "'");
        // The object exists but cannot fill the field, for example because it lacks the component
        // type that the field wants.
        if (!ref.binder.assign(target))
            throw ContentError(ref.Context() + ": object '" + ref.path + "' has no " + std::string(ref.binder.typeName));
        // Whatever holds an object or its transform may read its pose (a hand the ball is put
        // into); a component named by a reference says itself whether it reads its pose.
        if (ref.binder.typeName == "Transform" || ref.binder.typeName == "GameObject")
            target->GetTransform().MarkPoseRead();
    });
    references.Clear();
}

void TreeBuilder::Awaken() {
    World& world = World::Current();
    // The whole batch is registered before the first component is awoken.
    for (Component* c : created) world.RegisterComponent(*c);
    // Awakening one component may destroy others, so the loop goes through handles and skips those
    // that have gone.
    std::vector<Ref<Component>> handles(created.begin(), created.end());
    for (auto& handle : handles)
        if (Component* c = handle.Get()) world.AwakeComponent(*c);
    created.clear();
}

void TreeBuilder::Abandon() {
    // Nothing was awoken, so no hooks run; objects simply go.
    World& world = World::Current();
    // Destroying one object may take others with it, so the handle is asked again for each.
    for (auto& object : built)
        if (GameObject* o = object.Get()) world.DestroyImmediate(*o);
    built.clear();
    created.clear();
    references.Clear();
    roots.clear();
}

namespace {

// A null `position` or `rotation` keeps what the template gives. The builder is new for each call,
// so abandoning it touches no other instance.
GameObject* InstantiateInto(const Template& tpl, Transform* parent, const glm::vec3* position, const glm::quat* rotation) {
    World& world = World::Current();
    // A child must live in the scene of its parent, so the active scene is used just when there is
    // no parent.
    Scene& scene = parent ? *parent->GetGameObject().GetScene() : world.ActiveScene();
    TreeBuilder builder(scene);
    try {
        GameObject& root = builder.BuildTemplate(tpl, parent);
        // The pose is set before Awaken, so components awake with the object already in its final
        // place.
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
    // Holding the shared pointer keeps the parsed tree alive until the build ends, even if the
    // cache is cleared meanwhile. A failed load has been logged by LoadTemplate.
    std::shared_ptr<const Template> tpl = Resources::LoadTemplate(templatePath);
    if (!tpl) return nullptr;
    return Instantiate(*tpl, parent);
}

} // namespace engine
