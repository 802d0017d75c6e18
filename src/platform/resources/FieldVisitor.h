#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// How a reference field is bound to an object of the tree: `assign` binds it to (a component
// of) an object and returns false when that object has nothing of the wanted type; `target`
// gives the object the reference points at now (or nullptr).
struct RefBinder {
    std::string_view typeName; // a type's name, which lives for the program
    std::function<bool(GameObject*)> assign;
    std::function<GameObject*()> target;

    template <class T>
    static RefBinder For(Ref<T>& ref);
};

struct RefListBinder {
    std::string_view typeName; // a type's name, which lives for the program
    std::function<void(size_t)> resize;
    std::function<size_t()> size;
    std::function<RefBinder(size_t)> element;

    template <class T>
    static RefListBinder For(std::vector<Ref<T>>& refs);
};

// The one description of a component's serialised fields. A component lists its fields in
// Describe(); loaders, cloners and error messages all go through it.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Field(const char* name, bool& value) = 0;
    virtual void Field(const char* name, int& value) = 0;
    virtual void Field(const char* name, float& value) = 0;
    virtual void Field(const char* name, std::string& value) = 0;
    virtual void Field(const char* name, glm::vec2& value) = 0;
    virtual void Field(const char* name, glm::vec3& value) = 0;
    virtual void Field(const char* name, glm::vec4& value) = 0;
    virtual void Field(const char* name, std::vector<int>& value) = 0;
    virtual void Field(const char* name, std::vector<float>& value) = 0;
    virtual void Field(const char* name, std::vector<std::string>& value) = 0;
    virtual void Field(const char* name, std::vector<glm::vec3>& value) = 0;
    // Colours: [r, g, b, a] arrays or "#RRGGBB[AA]" texts.
    virtual void Field(const char* name, std::vector<glm::vec4>& value) = 0;
    // A reference to an object of the same tree, written {"ref": "path/from/root"} or null.
    virtual void Reference(const char* name, RefBinder binder) = 0;
    virtual void ReferenceList(const char* name, RefListBinder binder) = 0;
    // A nested record: `describe` lists its fields. Returns false when the record is absent.
    virtual void Record(const char* name, const std::function<void()>& describe) = 0;
    // A list of records: `resize(n)` sets the count, `describeAt(i)` lists element i's fields.
    virtual void RecordList(const char* name, const std::function<size_t()>& size,
                            const std::function<void(size_t)>& resize,
                            const std::function<void(size_t)>& describeAt) = 0;

    template <class T>
    void Field(const char* name, Ref<T>& ref) {
        Reference(name, RefBinder::For(ref));
    }
    template <class T>
    void Field(const char* name, std::vector<Ref<T>>& refs) {
        ReferenceList(name, RefListBinder::For(refs));
    }
    template <class E, class = std::enable_if_t<std::is_enum_v<E>>>
    void Field(const char* name, E& value) {
        int raw = static_cast<int>(value);
        Field(name, raw);
        value = static_cast<E>(raw);
    }
    // A record type with `void Describe(FieldVisitor&)`.
    template <class R>
    void Struct(const char* name, R& record) {
        Record(name, [&] { record.Describe(*this); });
    }
    template <class R>
    void StructList(const char* name, std::vector<R>& records) {
        RecordList(
            name, [&] { return records.size(); }, [&](size_t n) { records.resize(n); },
            [&](size_t i) { records[i].Describe(*this); });
    }
};

template <class T>
RefBinder RefBinder::For(Ref<T>& ref) {
    RefBinder binder;
    if constexpr (std::is_same_v<T, GameObject>) {
        binder.typeName = "GameObject";
        binder.assign = [&ref](GameObject* o) {
            ref = o ? Ref<GameObject>(o) : Ref<GameObject>();
            return true;
        };
        binder.target = [&ref] { return ref.Get(); };
    } else if constexpr (std::is_same_v<T, Transform>) {
        binder.typeName = "Transform";
        binder.assign = [&ref](GameObject* o) {
            ref = o ? Ref<Transform>(&o->GetTransform()) : Ref<Transform>();
            return true;
        };
        binder.target = [&ref]() -> GameObject* { return ref ? &ref->GetGameObject() : nullptr; };
    } else {
        static_assert(std::is_base_of_v<Component, T>, "references name objects, transforms or components");
        binder.typeName = T::kTypeName;
        binder.assign = [&ref](GameObject* o) {
            if (!o) {
                ref.Reset();
                return true;
            }
            T* c = o->GetComponent<T>();
            ref = Ref<T>(c);
            return c != nullptr;
        };
        binder.target = [&ref]() -> GameObject* { return ref ? &ref->GetGameObject() : nullptr; };
    }
    return binder;
}

template <class T>
RefListBinder RefListBinder::For(std::vector<Ref<T>>& refs) {
    RefListBinder binder;
    Ref<T> probe;
    binder.typeName = RefBinder::For(probe).typeName;
    binder.resize = [&refs](size_t n) { refs.resize(n); };
    binder.size = [&refs] { return refs.size(); };
    binder.element = [&refs](size_t i) { return RefBinder::For(refs[i]); };
    return binder;
}

} // namespace engine
