#pragma once

#include "platform/resources/FieldVisitor.h"

#include <map>
#include <string>
#include <utility>

namespace engine {

// Edits a component's (or a settings record's) described fields with Dear ImGui widgets:
// check boxes, sliders for the ranges it is given, drags for other numbers, colour pickers
// for vec4 values, text boxes. References and lists are shown by name only. Changed() tells
// whether any widget changed its value this frame.
class ImGuiFieldEditor final : public FieldVisitor {
public:
    using Ranges = std::map<std::string, std::pair<float, float>, std::less<>>;
    explicit ImGuiFieldEditor(const Ranges* ranges = nullptr) : ranges(ranges) {}

    bool Changed() const { return changed; }
    // How many of the widgets drawn so far ran past the right edge of the window's content
    // (their labels cut off).
    int ClippedItems() const { return clipped; }
    // True when the last widget drawn ran past the right edge of the window's content.
    static bool LastItemClipped();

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
    void Check() { clipped += LastItemClipped() ? 1 : 0; }

    const Ranges* ranges;
    bool changed = false;
    int clipped = 0;
};

} // namespace engine
