#pragma once

#include "platform/resources/FieldVisitor.h"

#include <string>

namespace engine {

// Writes the plain described fields (flags, numbers, texts, vectors, colours) as the "fields"
// object of a scene file, so that values tuned live can be pasted back into the scene.
// References, lists and records are left out.
class JsonFieldWriter final : public FieldVisitor {
public:
    std::string Text() const;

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
    void RecordList(const char* name, const std::function<size_t()>& size,
                    const std::function<void(size_t)>& resize,
                    const std::function<void(size_t)>& describeAt) override;

private:
    std::string body;
    void Add(const char* name, const std::string& value);
};

} // namespace engine
