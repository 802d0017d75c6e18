/*
 * Collects each plain field as one "name: value" line in a shared body, in the order visited, and
 * Text() puts the braces round it. Values are turned into JSON before they reach Add, which takes
 * them as they are.
 */
#include "platform/render/JsonFieldWriter.h"

#include <cstdio>

namespace engine {

namespace {

// Four significant digits: 0.123456 becomes 0.1235 and 12346 becomes 1.235e+04, so a value read
// back may differ slightly.
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(v));
    return text;
}

// Quotes and backslashes get a backslash in front, so a"b is written as "a\"b".
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

void JsonFieldWriter::Add(const char* name, const std::string& value) {
    // The comma goes before every entry but the first, which leaves none trailing.
    if (!body.empty()) body += ",\n";
    body += "  " + Quoted(name) + ": " + value;
}

std::string JsonFieldWriter::Text() const {
    return "{\n" + body + "\n}";
}

void JsonFieldWriter::Field(const char* name, bool& value) {
    Add(name, value ? "true" : "false");
}
void JsonFieldWriter::Field(const char* name, int& value) {
    Add(name, std::to_string(value));
}
void JsonFieldWriter::Field(const char* name, float& value) {
    Add(name, Number(value));
}
void JsonFieldWriter::Field(const char* name, std::string& value) {
    Add(name, Quoted(value));
}
void JsonFieldWriter::Field(const char* name, glm::vec2& v) {
    Add(name, "[" + Number(v.x) + ", " + Number(v.y) + "]");
}
void JsonFieldWriter::Field(const char* name, glm::vec3& v) {
    Add(name, "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]");
}
void JsonFieldWriter::Field(const char* name, glm::vec4& v) {
    Add(name, "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ", " + Number(v.w) + "]");
}
// The kinds left out add not even a name, so the object stays well formed.
void JsonFieldWriter::Field(const char*, std::vector<int>&) {}
void JsonFieldWriter::Field(const char*, std::vector<float>&) {}
void JsonFieldWriter::Field(const char*, std::vector<std::string>&) {}
void JsonFieldWriter::Field(const char*, std::vector<glm::vec3>&) {}
void JsonFieldWriter::Field(const char*, std::vector<glm::vec4>&) {}
void JsonFieldWriter::Reference(const char*, RefBinder) {}
void JsonFieldWriter::ReferenceList(const char*, RefListBinder) {}
// The describe function is not called, since its fields would land in the outer object.
void JsonFieldWriter::Record(const char*, const std::function<void()>&) {}
void JsonFieldWriter::RecordList(const char*, const std::function<size_t()>&,
                                 const std::function<void(size_t)>&, const std::function<void(size_t)>&) {}

} // namespace engine
