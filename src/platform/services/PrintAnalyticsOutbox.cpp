#include "platform/services/PrintAnalyticsOutbox.h"

#include "platform/services/AnalyticsOutbox.h"

#include <ctime>
#include <ostream>

namespace engine {
namespace {

std::string UtcTime(std::int64_t timeMs) {
    std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    int millis = static_cast<int>(timeMs % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[48];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
    return text;
}

} // namespace

int PrintAnalyticsOutbox(const std::filesystem::path& dataDir, std::ostream& out) {
    const auto file = AnalyticsOutbox::FileIn(dataDir);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        out << "events: 0, dropped: 0\n";
        return 0;
    }
    AnalyticsOutbox outbox(file);
    if (!outbox.IsOpen()) {
        out << "the analytics outbox " << file.string() << " cannot be opened\n";
        return 1;
    }
    auto entries = outbox.ReadBatch(outbox.Count());
    for (const auto& entry : entries) {
        out << UtcTime(entry.timeMs) << ' ' << entry.record.service << ' '
            << AnalyticsRecordKindName(entry.record.kind) << ' ' << entry.record.name;
        if (!entry.record.parameters.Empty()) out << ' ' << entry.record.parameters.Describe();
        out << '\n';
    }
    out << "events: " << entries.size() << ", dropped: " << outbox.DroppedCount() << '\n';
    return 0;
}

} // namespace engine
