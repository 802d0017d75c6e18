#pragma once

#include <map>
#include <string>
#include <string_view>

namespace engine {

struct AnalyticsSettings;

// One service's account as the collector needs it to relay that service's events (for
// example {"app_id": ..., "client_token": ...} for Facebook). The values are secrets: they go
// to the collector and nowhere else, never to the log or the outbox.
struct AnalyticsIdentity {
    std::string service;
    std::map<std::string, std::string> fields;

    // 16 hex digits that name this identity (service and values) without revealing them: what
    // each record keeps in the outbox. A service without any field has one too.
    std::string Fingerprint() const;
};

// The identities configured now, one per service.
class AnalyticsIdentities {
public:
    // From the keys of `settings`; the GameAnalytics secret key signs requests to that service
    // and is not handed on, so it is not part of its identity.
    static AnalyticsIdentities From(const AnalyticsSettings& settings);

    void Set(AnalyticsIdentity identity);
    // The identity of `service` now (without fields when nothing is configured for it).
    AnalyticsIdentity Of(std::string_view service) const;
    std::string FingerprintOf(std::string_view service) const { return Of(service).Fingerprint(); }
    // The configured identity with this fingerprint, or null when none has it now.
    const AnalyticsIdentity* Find(std::string_view fingerprint) const;

private:
    std::map<std::string, AnalyticsIdentity, std::less<>> byService;
    std::map<std::string, std::string, std::less<>> serviceByFingerprint;
};

} // namespace engine
