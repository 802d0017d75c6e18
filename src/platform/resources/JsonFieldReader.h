#pragma once

#include "platform/resources/FieldVisitor.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace engine {

// A reference read from a file, bound once the whole tree exists.
struct PendingReference {
    RefBinder binder;
    std::string path;
    GameObject* scopeRoot = nullptr; // paths start at this object; null: at the scene's roots
    Scene* scene = nullptr;
    std::string context; // "file: object 'a/b': component T: field 'x'"
};

// Reads a component's (or record's) fields from a JSON object. Missing fields keep their
// defaults; a field of the wrong type or an unknown field throws ContentError naming the
// context, the field and what was expected.
class JsonFieldReader final : public FieldVisitor {
public:
    JsonFieldReader(const nlohmann::json& fields, std::string context, GameObject* scopeRoot, Scene* scene,
                    std::vector<PendingReference>& references);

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

    // Throws when the JSON object holds a field that the description did not name.
    void RejectUnknownFields() const;

private:
    const nlohmann::json* Find(const char* name);
    [[noreturn]] void Fail(const char* name, const std::string& expected, const nlohmann::json& got) const;
    std::string FieldContext(const char* name) const;
    void ReadReference(const char* name, const nlohmann::json& value, RefBinder binder);

    std::vector<const nlohmann::json*> scopes;
    // Per scope, the fields read so far (elements of the scope's object): what is left over is unknown.
    std::vector<std::vector<const nlohmann::json*>> consumed;
    std::vector<std::string> contexts;
    GameObject* scopeRoot;
    Scene* scene;
    std::vector<PendingReference>& references;
};

} // namespace engine
