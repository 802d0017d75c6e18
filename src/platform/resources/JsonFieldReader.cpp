#include "platform/resources/JsonFieldReader.h"

#include "platform/core/Errors.h"

#include <algorithm>

namespace engine {
namespace {

bool ReadFloats(const nlohmann::json& value, float* out, size_t count) {
    if (!value.is_array() || value.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) return false;
        out[i] = value[i].get<float>();
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
bool ReadHexColour(const nlohmann::json& value, glm::vec4& out) {
    if (!value.is_string()) return false;
    const std::string& s = value.get_ref<const std::string&>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    float channels[4] = {0, 0, 0, 1};
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

} // namespace

JsonFieldReader::JsonFieldReader(const nlohmann::json& fields, std::string context, GameObject* scopeRoot,
                                 Scene* scene, std::vector<PendingReference>& references)
    : scopeRoot(scopeRoot), scene(scene), references(references) {
    scopes.push_back(&fields);
    consumed.emplace_back();
    contexts.push_back(std::move(context));
}

std::string JsonFieldReader::FieldContext(const char* name) const {
    return contexts.back() + ": field '" + name + "'";
}

void JsonFieldReader::Fail(const char* name, const std::string& expected, const nlohmann::json& got) const {
    throw ContentError(FieldContext(name) + ": expected " + expected + ", got " + std::string(got.type_name()));
}

const nlohmann::json* JsonFieldReader::Find(const char* name) {
    const nlohmann::json& scope = *scopes.back();
    if (!scope.is_object()) return nullptr;
    auto it = scope.find(name);
    if (it == scope.end()) return nullptr;
    std::vector<const nlohmann::json*>& read = consumed.back();
    if (std::find(read.begin(), read.end(), &*it) == read.end()) read.push_back(&*it);
    return &*it;
}

void JsonFieldReader::Field(const char* name, bool& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_boolean()) Fail(name, "true or false", *v);
        value = v->get<bool>();
    }
}

void JsonFieldReader::Field(const char* name, int& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_number_integer()) Fail(name, "an integer", *v);
        long long raw = v->get<long long>();
        if (raw < INT32_MIN || raw > INT32_MAX) Fail(name, "a 32-bit integer", *v);
        value = static_cast<int>(raw);
    }
}

void JsonFieldReader::Field(const char* name, float& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_number()) Fail(name, "a number", *v);
        value = v->get<float>();
    }
}

void JsonFieldReader::Field(const char* name, std::string& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_string()) Fail(name, "a text", *v);
        value = v->get<std::string>();
    }
}

void JsonFieldReader::Field(const char* name, glm::vec2& value) {
    if (const auto* v = Find(name))
        if (!ReadFloats(*v, &value.x, 2)) Fail(name, "an array of 2 numbers", *v);
}

void JsonFieldReader::Field(const char* name, glm::vec3& value) {
    if (const auto* v = Find(name))
        if (!ReadFloats(*v, &value.x, 3)) Fail(name, "an array of 3 numbers", *v);
}

void JsonFieldReader::Field(const char* name, glm::vec4& value) {
    if (const auto* v = Find(name))
        if (!ReadFloats(*v, &value.x, 4) && !ReadHexColour(*v, value))
            Fail(name, "an array of 4 numbers or a colour \"#RRGGBB[AA]\"", *v);
}

void JsonFieldReader::Field(const char* name, std::vector<int>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of integers", *v);
        value.clear();
        for (const auto& e : *v) {
            if (!e.is_number_integer()) Fail(name, "an array of integers", *v);
            value.push_back(e.get<int>());
        }
    }
}

void JsonFieldReader::Field(const char* name, std::vector<float>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of numbers", *v);
        value.clear();
        for (const auto& e : *v) {
            if (!e.is_number()) Fail(name, "an array of numbers", *v);
            value.push_back(e.get<float>());
        }
    }
}

void JsonFieldReader::Field(const char* name, std::vector<std::string>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of texts", *v);
        value.clear();
        for (const auto& e : *v) {
            if (!e.is_string()) Fail(name, "an array of texts", *v);
            value.push_back(e.get<std::string>());
        }
    }
}

void JsonFieldReader::Field(const char* name, std::vector<glm::vec3>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of [x, y, z] arrays", *v);
        value.clear();
        for (const auto& e : *v) {
            glm::vec3 p;
            if (!ReadFloats(e, &p.x, 3)) Fail(name, "an array of [x, y, z] arrays", *v);
            value.push_back(p);
        }
    }
}

void JsonFieldReader::Field(const char* name, std::vector<glm::vec4>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of colours", *v);
        value.clear();
        for (const auto& e : *v) {
            glm::vec4 c;
            if (!ReadFloats(e, &c.x, 4) && !ReadHexColour(e, c)) Fail(name, "an array of colours ([r, g, b, a] or \"#RRGGBB[AA]\")", *v);
            value.push_back(c);
        }
    }
}

void JsonFieldReader::ReadReference(const char* name, const nlohmann::json& value, RefBinder binder) {
    if (value.is_null()) {
        binder.assign(nullptr);
        return;
    }
    if (!value.is_object() || value.size() != 1 || !value.contains("ref") || !value["ref"].is_string())
        Fail(name, "null or {\"ref\": \"path/of/object\"} (a " + binder.typeName + ")", value);
    references.push_back(
        PendingReference{std::move(binder), value["ref"].get<std::string>(), scopeRoot, scene, FieldContext(name)});
}

void JsonFieldReader::Reference(const char* name, RefBinder binder) {
    if (const auto* v = Find(name)) ReadReference(name, *v, std::move(binder));
}

void JsonFieldReader::ReferenceList(const char* name, RefListBinder binder) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of references", *v);
        binder.resize(v->size());
        for (size_t i = 0; i < v->size(); ++i) ReadReference(name, (*v)[i], binder.element(i));
    }
}

void JsonFieldReader::Record(const char* name, const std::function<void()>& describe) {
    const auto* v = Find(name);
    if (!v) return;
    if (!v->is_object()) Fail(name, "an object", *v);
    scopes.push_back(v);
    consumed.emplace_back();
    contexts.push_back(FieldContext(name));
    describe();
    RejectUnknownFields();
    scopes.pop_back();
    consumed.pop_back();
    contexts.pop_back();
}

void JsonFieldReader::RecordList(const char* name, const std::function<size_t()>&,
                                 const std::function<void(size_t)>& resize,
                                 const std::function<void(size_t)>& describeAt) {
    const auto* v = Find(name);
    if (!v) return;
    if (!v->is_array()) Fail(name, "an array of objects", *v);
    resize(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
        const nlohmann::json& element = (*v)[i];
        std::string elementName = std::string(name) + "[" + std::to_string(i) + "]";
        if (!element.is_object()) Fail(elementName.c_str(), "an object", element);
        scopes.push_back(&element);
        consumed.emplace_back();
        contexts.push_back(FieldContext(elementName.c_str()));
        describeAt(i);
        RejectUnknownFields();
        scopes.pop_back();
        consumed.pop_back();
        contexts.pop_back();
    }
}

void JsonFieldReader::RejectUnknownFields() const {
    const nlohmann::json& scope = *scopes.back();
    if (!scope.is_object()) return;
    const std::vector<const nlohmann::json*>& read = consumed.back();
    if (read.size() == scope.size()) return; // every field was read
    for (auto it = scope.begin(); it != scope.end(); ++it)
        if (std::find(read.begin(), read.end(), &*it) == read.end())
            throw ContentError(contexts.back() + ": unknown field '" + it.key() + "'");
}

} // namespace engine
