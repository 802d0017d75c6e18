#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// One parameter value of an analytics event. The kind is kept as given all the way to the
// collector: a text stays a text, an integer an integer, a boolean a boolean.
using AnalyticsValue = std::variant<std::string, std::int64_t, bool, double>;

// The parameters of one analytics event: keys in the order they were first set, each with a
// typed value. Setting a key that is already present replaces its value in place.
class AnalyticsParameters {
public:
    struct Entry {
        std::string key;
        AnalyticsValue value;
        bool operator==(const Entry&) const = default;
    };

    AnalyticsParameters() = default;

    // Explicit overloads so that a string literal never turns into a boolean and every
    // integer type lands on the 64-bit integer kind.
    AnalyticsParameters& Set(std::string_view key, std::string_view text);
    AnalyticsParameters& Set(std::string_view key, const char* text);
    AnalyticsParameters& Set(std::string_view key, const std::string& text);
    AnalyticsParameters& Set(std::string_view key, bool flag);
    AnalyticsParameters& Set(std::string_view key, double number);
    template <std::integral T>
    requires(!std::same_as<T, bool>) AnalyticsParameters& Set(std::string_view key, T number) {
        return SetValue(key, AnalyticsValue(static_cast<std::int64_t>(number)));
    }
    AnalyticsParameters& SetValue(std::string_view key, AnalyticsValue value);

    const std::vector<Entry>& Entries() const { return entries; }
    std::size_t Size() const { return entries.size(); }
    bool Empty() const { return entries.empty(); }
    // The value under `key`, or null when absent. Valid until the next Set.
    const AnalyticsValue* Find(std::string_view key) const;

    bool operator==(const AnalyticsParameters&) const = default;

    // Typed JSON form, the one stored in the outbox and sent to the collector: an array of
    // [key, kind, value] triples in order, kind one of "text", "int", "bool", "double".
    // Doubles that JSON cannot hold are written as the texts "NaN", "Infinity", "-Infinity".
    nlohmann::json ToJson() const;
    // Reads the form above back; throws std::runtime_error naming what is wrong.
    static AnalyticsParameters FromJson(const nlohmann::json& json);

    // One line for people: key=value pairs in order, texts quoted (JSON escaping).
    std::string Describe() const;

private:
    std::vector<Entry> entries;
};

// The kind name used in the typed JSON form ("text", "int", "bool", "double").
std::string_view AnalyticsValueKind(const AnalyticsValue& value);

} // namespace engine
