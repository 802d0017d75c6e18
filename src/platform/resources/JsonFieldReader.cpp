/*
 * Fills a component from a JSON object by letting the component describe itself: Read opens a
 * scope on the object, and Describe calls back into the Field, Reference and Record methods, which
 * look names up in the innermost scope through Find. Find also notes the elements it hands out in
 * `consumed`, and Leave compares these with the object to reject unknown fields. Records push
 * further scopes onto the same stack. References to other objects are not resolved here but queued
 * in PendingReferences, with what is needed to bind them and to report errors later.
 */
#include "platform/resources/JsonFieldReader.h"

#include "platform/core/Errors.h"

#include <algorithm>

namespace engine {
namespace {

// Elements are written as they are checked, so a wrong second element leaves the first already
// stored. Callers pass the address of a vector's x and rely on its components lying next to each
// other.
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
    // Alpha starts at 1, so the six-digit form is opaque.
    float channels[4] = {0, 0, 0, 1};
    // Each pass takes the two digits at 1 + 2i: three passes for 7 characters, four for 9.
    // "#FF8000" gives 255, 128 and 0, stored as 1, about 0.502 and 0. `out` is written only after
    // every digit has proved valid.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// ": field 'name'", or with an index ": field 'name[index]'".
std::string FieldText(const char* name, int index) {
    std::string text = ": field '";
    text += name;
    if (index >= 0) text += "[" + std::to_string(index) + "]";
    return text + "'";
}

} // namespace

// A piece reserves all its places at once and is never filled beyond them, so the 65th reference
// opens a second piece. When the outer list grows it moves the pieces, not their elements, so the
// returned reference stays valid until Clear.
PendingReference& PendingReferences::Add() {
    if (pieces.empty() || pieces.back().size() == kPiece) pieces.emplace_back().reserve(kPiece);
    return pieces.back().emplace_back();
}

JsonFieldReader::JsonFieldReader(Scene* scene, PendingReferences& references)
    : scene(scene), references(references) {}

void JsonFieldReader::Read(const nlohmann::json& fields, const ContentPlace& where, GameObject* root,
                           Component& component) {
    place = &where;
    scopeRoot = root;
    scopes.clear(); // a read that threw leaves its scopes behind
    consumed.clear();
    // The null name keeps the component's own scope out of the field path that ScopeText builds.
    Enter(fields, nullptr, -1);
    component.Describe(*this);
    Leave();
}

// The current size of `consumed` marks where this scope's entries begin; those before it belong to
// the enclosing scopes. The object and the name are kept as pointers and must outlive the scope.
void JsonFieldReader::Enter(const nlohmann::json& object, const char* name, int index) {
    scopes.push_back(Scope{&object, name, index, consumed.size(), nullptr});
}

// Joins the place and the named scopes from the outside in, for example "<place>: field
// 'items[2]': field 'part'". The kept text stays right because the enclosing scopes cannot change
// while this one is open. The returned reference points into `scopes`, so copy it before the next
// Enter or Leave.
const std::shared_ptr<const std::string>& JsonFieldReader::ScopeText() {
    Scope& scope = scopes.back();
    if (!scope.text) {
        std::string text = place->Text();
        for (const Scope& s : scopes)
            if (s.name) text += FieldText(s.name, s.index);
        scope.text = std::make_shared<const std::string>(std::move(text));
    }
    return scope.text;
}

std::string JsonFieldReader::FieldContext(const char* name, int index) {
    return *ScopeText() + FieldText(name, index);
}

void JsonFieldReader::Fail(const char* name, const std::string& expected, const nlohmann::json& got, int index) {
    throw ContentError(FieldContext(name, index) + ": expected " + expected + ", got " + std::string(got.type_name()));
}

// Null means that the field is absent, and the callers then leave the value as it was.
const nlohmann::json* JsonFieldReader::Find(const char* name) {
    const nlohmann::json& scope = *scopes.back().object;
    if (!scope.is_object()) return nullptr;
    auto it = scope.find(std::string_view(name)); // measured once, not at every comparison
    if (it == scope.end()) return nullptr;
    const auto from = consumed.begin() + static_cast<std::ptrdiff_t>(scopes.back().consumedFrom);
    // A field described twice is noted once, because Leave relies on the count: with {a, b},
    // reading a twice would count as two and let an unknown b pass. Elements are told apart by
    // address, so the JSON must not change during a read.
    if (std::find(from, consumed.end(), &*it) == consumed.end()) consumed.push_back(&*it);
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
        // nlohmann stores a number written with a fraction or exponent as floating point, so 3.0
        // is refused here.
        if (!v->is_number_integer()) Fail(name, "an integer", *v);
        // Read wide first, so that 3000000000 is reported instead of being narrowed to another
        // number.
        long long raw = v->get<long long>();
        if (raw < INT32_MIN || raw > INT32_MAX) Fail(name, "a 32-bit integer", *v);
        value = static_cast<int>(raw);
    }
}

void JsonFieldReader::Field(const char* name, float& value) {
    if (const auto* v = Find(name)) {
        // Whole numbers pass too: 3 is accepted for a float.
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

// The array form is tried first, then the hex text. Three numbers are refused: alpha may be left
// out only in the hex form.
void JsonFieldReader::Field(const char* name, glm::vec4& value) {
    if (const auto* v = Find(name))
        if (!ReadFloats(*v, &value.x, 4) && !ReadHexColour(*v, value))
            Fail(name, "an array of 4 numbers or a colour \"#RRGGBB[AA]\"", *v);
}

void JsonFieldReader::Field(const char* name, std::vector<int>& value) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of integers", *v);
        // The file's list replaces the default one instead of adding to it, as in the other list
        // overloads. An empty array therefore empties the list, while a missing field keeps the
        // default.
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
            // The form is chosen for each element, so one list may mix arrays and hex texts. `c`
            // has no value until one of the two succeeds, and Fail throws before it could be
            // stored.
            if (!ReadFloats(e, &c.x, 4) && !ReadHexColour(e, c)) Fail(name, "an array of colours ([r, g, b, a] or \"#RRGGBB[AA]\")", *v);
            value.push_back(c);
        }
    }
}

// A null is assigned at once; a path has to wait, since the object it names may not have been
// built yet.
void JsonFieldReader::ReadReference(const char* name, const nlohmann::json& value, RefBinder binder) {
    if (value.is_null()) {
        binder.assign(nullptr);
        return;
    }
    // Exactly one member is allowed. This object is never entered as a scope, so Leave would not
    // notice an extra key beside "ref".
    const auto ref = value.is_object() && value.size() == 1 ? value.find(std::string_view("ref")) : value.end();
    if (ref == value.end() || !ref->is_string())
        Fail(name, "null or {\"ref\": \"path/of/object\"} (a " + std::string(binder.typeName) + ")", value);
    // Added only after the checks, so a refused value leaves no half-filled entry in the list.
    PendingReference& pending = references.Add();
    pending.binder = std::move(binder);
    pending.path = ref->get_ref<const std::string&>();
    pending.scopeRoot = scopeRoot;
    pending.scene = scene;
    pending.where = ScopeText();
    pending.field = name;
}

void JsonFieldReader::Reference(const char* name, RefBinder binder) {
    if (const auto* v = Find(name)) ReadReference(name, *v, std::move(binder));
}

void JsonFieldReader::ReferenceList(const char* name, RefListBinder binder) {
    if (const auto* v = Find(name)) {
        if (!v->is_array()) Fail(name, "an array of references", *v);
        // The list gets its full length before any element's binder is asked for, so that index i
        // has a place to bind to.
        binder.resize(v->size());
        for (size_t i = 0; i < v->size(); ++i) ReadReference(name, (*v)[i], binder.element(i));
    }
}

// Find notes the record in the enclosing scope before Enter opens its own; the other way round,
// the enclosing Leave would call the record unknown. While `describe` runs, names are looked up
// inside the record. If the record is absent, `describe` is not called and its fields keep their
// values.
void JsonFieldReader::Record(const char* name, const std::function<void()>& describe) {
    const auto* v = Find(name);
    if (!v) return;
    if (!v->is_object()) Fail(name, "an object", *v);
    Enter(*v, name, -1);
    describe();
    Leave();
}

// The size callback is unused: when reading, the length of the JSON array decides how many records
// there are.
void JsonFieldReader::RecordList(const char* name, const std::function<size_t()>&,
                                 const std::function<void(size_t)>& resize,
                                 const std::function<void(size_t)>& describeAt) {
    const auto* v = Find(name);
    if (!v) return;
    if (!v->is_array()) Fail(name, "an array of objects", *v);
    resize(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
        const nlohmann::json& element = (*v)[i];
        if (!element.is_object()) Fail(name, "an object", element, static_cast<int>(i));
        // The index goes into error texts, so a fault in the third record is reported under
        // 'name[2]'.
        Enter(element, name, static_cast<int>(i));
        describeAt(i);
        Leave();
    }
}

void JsonFieldReader::Leave() {
    const nlohmann::json& scope = *scopes.back().object;
    const size_t from = scopes.back().consumedFrom;
    // Comparing counts is enough, since each entry from `from` on is a different member of this
    // object. Only a mismatch, such as two read out of three, pays for the search that finds the
    // name to report.
    if (scope.is_object() && consumed.size() - from != scope.size()) { // not every field was read
        const auto read = consumed.begin() + static_cast<std::ptrdiff_t>(from);
        for (auto it = scope.begin(); it != scope.end(); ++it)
            if (std::find(read, consumed.end(), &*it) == consumed.end())
                throw ContentError(*ScopeText() + ": unknown field '" + it.key() + "'");
    }
    // Drops this scope's entries, so that the enclosing scope counts only its own. If a record's
    // three fields stayed behind, an object that had read just that record would count four.
    consumed.resize(from);
    scopes.pop_back();
}

} // namespace engine
