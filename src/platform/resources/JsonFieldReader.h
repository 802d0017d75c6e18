#pragma once

#include "platform/resources/ContentPlace.h"
#include "platform/resources/FieldVisitor.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

// A reference read from a file, bound once the whole tree exists.
struct PendingReference {
    RefBinder binder;
    std::string path;
    GameObject* scopeRoot = nullptr; // paths start at this object; null: at the scene's roots
    Scene* scene = nullptr;
    // Where it was read: the place of the component (or record) that holds it, as text shared by
    // all of that one's references, and the field's name.
    std::shared_ptr<const std::string> where;
    std::string field;

    // "file: object 'a/b': component T: field 'x'"
    std::string Context() const { return *where + ": field '" + field + "'"; }
};

// The references read while a tree is built, in reading order. Held in pieces of a fixed size, so
// that adding one never moves those before it: a level reads hundreds, and a list that doubles on
// its way there touches about twice their memory, much of it pages fresh from the kernel (each
// first touch a page fault).
class PendingReferences {
public:
    PendingReference& Add();
    template <class F>
    void ForEach(F&& visit) {
        for (auto& piece : pieces)
            for (PendingReference& ref : piece) visit(ref);
    }
    void Clear() { pieces.clear(); }

private:
    static constexpr size_t kPiece = 64;
    std::vector<std::vector<PendingReference>> pieces;
};

// Reads a component's (or record's) fields from a JSON object. Missing fields keep their
// defaults; a field of the wrong type or an unknown field throws ContentError naming the
// place, the field and what was expected. One reader serves every component of a tree: it
// keeps its scratch lists between reads.
class JsonFieldReader final : public FieldVisitor {
public:
    JsonFieldReader(Scene* scene, PendingReferences& references);

    // Reads the fields of `component` from `fields` (`place` names them in messages and must
    // outlive the call); references are added to the list, paths starting at `scopeRoot`.
    // Throws ContentError, also on a field the component does not describe.
    void Read(const nlohmann::json& fields, const ContentPlace& place, GameObject* scopeRoot, Component& component);

    void Field(const char* name, bool& value) override;
    void Field(const char* name, int& value) override;
    void Field(const char* name, float& value) override;
    void Field(const char* name, std::string& value) override;
    void Field(const char* name, glm::vec2& value) override;
    void Field(const char* name, glm::vec3& value) override;
    void Field(const char* name, glm::vec4& value) override;
    void Field(const char* name, std::vector<int>& value) override;
    void Field(const char* name, std::vector<float>& value) override;
    void Field(const char* name, std::vector<std::string>& value) override;
    void Field(const char* name, std::vector<glm::vec3>& value) override;
    void Field(const char* name, std::vector<glm::vec4>& value) override;
    void Reference(const char* name, RefBinder binder) override;
    void ReferenceList(const char* name, RefListBinder binder) override;
    void Record(const char* name, const std::function<void()>& describe) override;
    void RecordList(const char* name, const std::function<size_t()>& size, const std::function<void(size_t)>& resize,
                    const std::function<void(size_t)>& describeAt) override;
    using FieldVisitor::Field;

private:
    // A JSON object being read: the component's fields, or a record inside them.
    struct Scope {
        const nlohmann::json* object;
        const char* name; // the record's field; null for the component's own fields
        int index;        // the element of a list of records, or -1
        size_t consumedFrom;
        std::shared_ptr<const std::string> text; // made at the scope's first reference
    };

    const nlohmann::json* Find(const char* name);
    // The text of the innermost scope's place, made once.
    const std::shared_ptr<const std::string>& ScopeText();
    std::string FieldContext(const char* name, int index = -1);
    [[noreturn]] void Fail(const char* name, const std::string& expected, const nlohmann::json& got, int index = -1);
    void ReadReference(const char* name, const nlohmann::json& value, RefBinder binder);
    void Enter(const nlohmann::json& object, const char* name, int index);
    // Throws when the innermost scope holds a field that the description did not name; leaves it.
    void Leave();

    Scene* scene;
    PendingReferences& references;
    const ContentPlace* place = nullptr;
    GameObject* scopeRoot = nullptr;
    std::vector<Scope> scopes;
    // The fields read so far, of every open scope in turn (elements of their objects): what a
    // scope holds beyond its own is unknown.
    std::vector<const nlohmann::json*> consumed;
};

} // namespace engine
