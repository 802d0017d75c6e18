/*
 * Keeps an event's typed parameters as an ordered list and turns them into JSON triples, back
 * again, or into a readable line. Every Set overload wraps its argument as an AnalyticsValue and
 * ends in SetValue, which keeps keys unique. ToJson writes the kind name beside each value, and
 * FromJson checks that name against the JSON type before it calls SetValue too. Doubles pass
 * through a pair of helpers in both directions, because JSON has no NaN or infinity.
 */
#include "platform/services/AnalyticsParameters.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

// The JSON library would write a non-finite number as null, which could not be told apart when
// read back, so these become texts.
nlohmann::json DoubleToJson(double number) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    return number;
}

double DoubleFromJson(const nlohmann::json& json) {
    // Any JSON number will do, whole ones included: a "double" holding 3 reads as 3.0.
    if (json.is_number()) return json.get<double>();
    if (json.is_string()) {
        const auto& text = json.get_ref<const std::string&>();
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    throw std::runtime_error("a double parameter holds " + json.dump());
}

std::string DescribeValue(const AnalyticsValue& value) {
    struct Visitor {
        // Dumping through JSON adds the quotes and escapes, so a text with spaces or line breaks
        // stays one readable value.
        std::string operator()(const std::string& text) const { return nlohmann::json(text).dump(); }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(double number) const { return DoubleToJson(number).dump(); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace

std::string_view AnalyticsValueKind(const AnalyticsValue& value) {
    struct Visitor {
        std::string_view operator()(const std::string&) const { return "text"; }
        std::string_view operator()(std::int64_t) const { return "int"; }
        std::string_view operator()(bool) const { return "bool"; }
        std::string_view operator()(double) const { return "double"; }
    };
    return std::visit(Visitor{}, value);
}

AnalyticsParameters& AnalyticsParameters::Set(std::string_view key, std::string_view text) {
    return SetValue(key, AnalyticsValue(std::string(text)));
}

AnalyticsParameters& AnalyticsParameters::Set(std::string_view key, const char* text) {
    // Building a std::string from a null pointer is undefined, so null is stored as an empty text.
    return SetValue(key, AnalyticsValue(std::string(text ? text : "")));
}

AnalyticsParameters& AnalyticsParameters::Set(std::string_view key, const std::string& text) {
    return SetValue(key, AnalyticsValue(text));
}

AnalyticsParameters& AnalyticsParameters::Set(std::string_view key, bool flag) {
    return SetValue(key, AnalyticsValue(flag));
}

AnalyticsParameters& AnalyticsParameters::Set(std::string_view key, double number) {
    return SetValue(key, AnalyticsValue(number));
}

// Searches linearly and overwrites a match where it stands, even with another kind: setting a=1,
// b=2, then a="x" leaves a="x", b=2. A new key goes to the end, which may move the entries and so
// invalidate pointers from Find.
AnalyticsParameters& AnalyticsParameters::SetValue(std::string_view key, AnalyticsValue value) {
    for (auto& entry : entries) {
        if (entry.key == key) {
            entry.value = std::move(value);
            return *this;
        }
    }
    entries.push_back(Entry{std::string(key), std::move(value)});
    return *this;
}

const AnalyticsValue* AnalyticsParameters::Find(std::string_view key) const {
    for (const auto& entry : entries)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

nlohmann::json AnalyticsParameters::ToJson() const {
    auto array = nlohmann::json::array();
    for (const auto& entry : entries) {
        nlohmann::json value = std::visit(
            [](const auto& v) -> nlohmann::json {
                // Texts, integers and booleans convert to JSON as they are. The lambda's stated
                // return type lets both branches yield the same type.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
                    return DoubleToJson(v);
                else
                    return v;
            },
            entry.value);
        array.push_back(
            nlohmann::json::array({entry.key, AnalyticsValueKind(entry.value), std::move(value)}));
    }
    return array;
}

AnalyticsParameters AnalyticsParameters::FromJson(const nlohmann::json& json) {
    if (!json.is_array()) throw std::runtime_error("parameters are not an array");
    AnalyticsParameters parameters;
    for (const auto& item : json) {
        // The size is tested before the elements are indexed, since indexing a const JSON array
        // out of range is undefined.
        if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !item[1].is_string())
            throw std::runtime_error("a parameter is not a [key, kind, value] triple: " + item.dump());
        const auto& key = item[0].get_ref<const std::string&>();
        const auto& kind = item[1].get_ref<const std::string&>();
        const auto& value = item[2];
        // Kind and JSON type must agree, so an "int" holding 3.0 or "3" falls through to the throw
        // at the end, as does an unknown kind. A repeated key is not an error: SetValue keeps its
        // first position and its last value.
        if (kind == "text" && value.is_string())
            parameters.SetValue(key, value.get<std::string>());
        else if (kind == "int" && value.is_number_integer())
            parameters.SetValue(key, value.get<std::int64_t>());
        else if (kind == "bool" && value.is_boolean())
            parameters.SetValue(key, value.get<bool>());
        else if (kind == "double")
            parameters.SetValue(key, DoubleFromJson(value));
        else
            throw std::runtime_error("parameter \"" + key + "\" of kind \"" + kind + "\" holds " +
                                     value.dump());
    }
    return parameters;
}

// No parameters give an empty line. An integer and a text come out as level=3 name="a b"; a NaN
// double is quoted as well, because it is dumped in its JSON text form.
std::string AnalyticsParameters::Describe() const {
    std::string line;
    for (const auto& entry : entries) {
        if (!line.empty()) line += ' ';
        line += entry.key;
        line += '=';
        line += DescribeValue(entry.value);
    }
    return line;
}

} // namespace engine
