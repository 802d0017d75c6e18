/*
 * Builds an AnalyticsSettings value from a JSON file and a set of environment lookups. Three
 * tables pair JSON or variable names with pointers to members, and the checking and copying loops
 * run over those tables. ParseFile checks names first, then fills a fresh object and throws at the
 * first bad field, so LoadFile gets either the whole file or nothing from it. LoadFile turns such
 * a throw into a log line and then lays the environment over whatever it has.
 */
#include "platform/services/AnalyticsSettings.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/services/CollectorEndpoint.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine {
namespace {

// A field that cannot be used; `what` names the field, never its value.
struct BadField : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TextField {
    const char* section; // null for a top-level field
    const char* name;
    std::string AnalyticsSettings::*target;
};

// A row here both makes a name legal in the file and gets its value copied, since IsKnown and
// ParseFile read the same table.
constexpr TextField TextFields[] = {
    {nullptr, "endpoint", &AnalyticsSettings::endpoint},
    {nullptr, "collector_key", &AnalyticsSettings::collectorKey},
    {"appmetrica", "api_key", &AnalyticsSettings::appMetricaApiKey},
    {"facebook", "app_id", &AnalyticsSettings::facebookAppId},
    {"facebook", "client_token", &AnalyticsSettings::facebookClientToken},
    {"gameanalytics", "game_key", &AnalyticsSettings::gameAnalyticsGameKey},
    {"gameanalytics", "secret_key", &AnalyticsSettings::gameAnalyticsSecretKey},
};

struct CountField {
    const char* name;
    std::size_t AnalyticsSettings::*target;
    // Largest value accepted; ParseFile fixes the smallest at 1.
    std::size_t most;
};

constexpr CountField CountFields[] = {
    {"batch_size", &AnalyticsSettings::batchSize, 1000},
    {"outbox_capacity", &AnalyticsSettings::outboxCapacity, 1'000'000},
};

struct EnvironmentField {
    const char* variable;
    std::string AnalyticsSettings::*target;
};

// The two counts have no row here, so they come only from the file or their defaults.
constexpr EnvironmentField EnvironmentFields[] = {
    {"HANDOFF_ANALYTICS_ENDPOINT", &AnalyticsSettings::endpoint},
    {"HANDOFF_ANALYTICS_COLLECTOR_KEY", &AnalyticsSettings::collectorKey},
    {"HANDOFF_APPMETRICA_API_KEY", &AnalyticsSettings::appMetricaApiKey},
    {"HANDOFF_FACEBOOK_APP_ID", &AnalyticsSettings::facebookAppId},
    {"HANDOFF_FACEBOOK_CLIENT_TOKEN", &AnalyticsSettings::facebookClientToken},
    {"HANDOFF_GAMEANALYTICS_GAME_KEY", &AnalyticsSettings::gameAnalyticsGameKey},
    {"HANDOFF_GAMEANALYTICS_SECRET_KEY", &AnalyticsSettings::gameAnalyticsSecretKey},
};

bool IsSection(const std::string& name) {
    for (const auto& field : TextFields)
        if (field.section && name == field.section) return true;
    return false;
}

// A name is known only at its own level: "api_key" passes inside "appmetrica" but not at the top,
// and "endpoint" the other way round. The null checks come first because a string_view must not be
// built from a null pointer.
bool IsKnown(const char* section, const std::string& name) {
    for (const auto& field : TextFields)
        if (((section == nullptr) == (field.section == nullptr)) &&
            (!section || std::string_view(section) == field.section) && name == field.name)
            return true;
    if (!section)
        for (const auto& field : CountFields)
            if (name == field.name) return true;
    return false;
}

AnalyticsSettings ParseFile(const nlohmann::json& json) {
    if (!json.is_object()) throw BadField("the file must hold a JSON object");
    // Names are checked across the whole document before a value is copied, so a misspelt key is
    // reported instead of leaving its field silently empty.
    for (const auto& [name, value] : json.items()) {
        if (IsSection(name)) {
            if (!value.is_object()) throw BadField("field \"" + name + "\" must be an object");
            for (const auto& [inner, ignored] : value.items())
                if (!IsKnown(name.c_str(), inner))
                    throw BadField("field \"" + name + "." + inner + "\" is unknown");
        } else if (!IsKnown(nullptr, name)) {
            throw BadField("field \"" + name + "\" is unknown");
        }
    }

    AnalyticsSettings settings;
    for (const auto& field : TextFields) {
        const nlohmann::json* value = &json;
        std::string path = field.name;
        if (field.section) {
            // operator[] on a const json must not be given a missing key, so contains is asked
            // before each lookup. A section or field left out keeps its default.
            if (!json.contains(field.section)) continue;
            value = &json[field.section];
            path = std::string(field.section) + "." + field.name;
        }
        if (!value->contains(field.name)) continue;
        const auto& item = (*value)[field.name];
        if (!item.is_string()) throw BadField("field \"" + path + "\" must be a text");
        settings.*field.target = item.get<std::string>();
    }
    for (const auto& field : CountFields) {
        if (!json.contains(field.name)) continue;
        const auto& item = json[field.name];
        // The parser stores -5 as signed and 100.0 as a float, so neither passes
        // is_number_unsigned, and the conversions after it never see a negative number. For
        // batch_size, 1000 is accepted while 0 and 1001 are refused.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() < 1 ||
            item.get<std::uint64_t>() > field.most)
            throw BadField("field \"" + std::string(field.name) + "\" must be a whole number from 1 to " +
                           std::to_string(field.most));
        settings.*field.target = static_cast<std::size_t>(item.get<std::uint64_t>());
    }
    // An empty endpoint is allowed and means not configured. A bad one throws, which discards the
    // file's other fields as well.
    if (!settings.endpoint.empty())
        if (auto problem = CollectorEndpoint::Problem(settings.endpoint))
            throw BadField("field \"endpoint\" cannot be used: " + *problem);
    return settings;
}

std::string SetOrNot(const std::string& value) {
    return value.empty() ? "not set" : "set";
}

} // namespace

std::optional<std::string> AnalyticsSettings::ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied, because a later change to the environment may invalidate the pointer getenv
    // returned.
    return std::string(value);
}

std::filesystem::path AnalyticsSettings::FindFile(const std::filesystem::path& configDir,
                                                  const std::filesystem::path& dataDir) {
    const std::filesystem::path inConfig = configDir / FileName;
    const std::filesystem::path inData = dataDir / FileName;
    std::error_code ec;
    // The error_code overloads make a path that cannot be examined count as absent instead of
    // throwing. When neither file exists, the config path is the answer.
    if (!std::filesystem::exists(inConfig, ec) && std::filesystem::exists(inData, ec)) return inData;
    return inConfig;
}

AnalyticsSettings AnalyticsSettings::Load(const std::filesystem::path& dir, const Environment& environment) {
    return LoadFile(dir / FileName, environment);
}

AnalyticsSettings AnalyticsSettings::LoadFile(const std::filesystem::path& file, const Environment& environment) {
    AnalyticsSettings settings;
    const std::string prefix = "Analytics settings " + file.string() + ": ";
    const std::string suffix = "; analytics runs unconfigured";
    RegularFileRead read = ReadRegularFile(file, kMaxSettingsFileBytes);
    // Only a refused read is logged; any other status that is not Ok passes on to the environment
    // silently.
    if (read.status == RegularFileRead::Status::Refused) Log::Write(prefix + read.reason + suffix);
    if (read.Ok()) {
        const std::string& text = read.bytes;
        try {
            // The assignment happens only once ParseFile has returned, so a throw leaves settings
            // at its defaults. The parse_error handler has to stay ahead of the one for its base
            // class, json::exception, or it would never run.
            settings = ParseFile(nlohmann::json::parse(text));
        } catch (const nlohmann::json::parse_error& error) {
            // The parser's own message quotes the text it read, which may be a key: give the byte only.
            Log::Write(prefix + "not valid JSON near byte " + std::to_string(error.byte) + suffix);
        } catch (const nlohmann::json::exception&) {
            // A number no double can hold (1e999): out_of_range, whose message quotes the text too.
            Log::Write(prefix + "not valid JSON (a number out of range)" + suffix);
        } catch (const BadField& error) {
            Log::Write(prefix + error.what() + suffix);
        }
    }

    // Runs whether or not the file was usable. An empty string is still a value here, so a
    // variable set to nothing blanks what the file gave.
    for (const auto& field : EnvironmentFields)
        if (auto value = environment(field.variable)) settings.*field.target = *value;
    // An endpoint from the file has already passed this check in ParseFile, so a failure here
    // comes from the variable.
    if (!settings.endpoint.empty()) {
        if (auto problem = CollectorEndpoint::Problem(settings.endpoint)) {
            Log::Write("Analytics settings: HANDOFF_ANALYTICS_ENDPOINT cannot be used: " + *problem +
                       "; analytics events stay in the outbox");
            // Clearing it makes HasEndpoint false, while the keys and counts stay as loaded.
            settings.endpoint.clear();
        }
    }
    return settings;
}

// Key values go through SetOrNot and the endpoint through Redacted; a new secret field must be
// added the same way, never appended directly.
std::string AnalyticsSettings::Describe() const {
    std::string line = "analytics endpoint ";
    line += endpoint.empty() ? std::string("not set") : CollectorEndpoint::Redacted(endpoint);
    line += "; collector key " + SetOrNot(collectorKey);
    line += "; appmetrica api key " + SetOrNot(appMetricaApiKey);
    line +=
        "; facebook app id " + SetOrNot(facebookAppId) + ", client token " + SetOrNot(facebookClientToken);
    line += "; gameanalytics game key " + SetOrNot(gameAnalyticsGameKey) + ", secret key " +
            SetOrNot(gameAnalyticsSecretKey);
    line +=
        "; batch size " + std::to_string(batchSize) + ", outbox capacity " + std::to_string(outboxCapacity);
    return line;
}

} // namespace engine
