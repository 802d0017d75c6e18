/*
 * Holds each service's account fields in memory and gives an account a short hash to stand for it.
 * `From` builds one identity per service and hands it to `Set`, which keeps two maps in step:
 * service to identity, and fingerprint back to service. `Of` reads the first map, while `Find`
 * goes through the second into the first. The hash is computed anew on each call, not stored in
 * the identity.
 */
#include "platform/services/AnalyticsIdentity.h"

#include "platform/services/AnalyticsRecord.h"
#include "platform/services/AnalyticsSettings.h"
#include "platform/services/Sha256.h"

namespace engine {

std::string AnalyticsIdentity::Fingerprint() const {
    // Lengths before each part, so that no two different sets of fields read the same.
    std::string text;
    auto add = [&text](std::string_view part) {
        text += std::to_string(part.size());
        text += ':';
        text += part;
    };
    add("handoff-analytics-identity-1");
    add(service);
    // The map iterates sorted by name, so the order in which fields were set does not change the
    // fingerprint.
    for (const auto& [name, value] : fields) {
        add(name);
        add(value);
    }
    std::string digest = Sha256Hex(text);
    std::fill(text.begin(), text.end(), '\0');
    return digest.substr(0, 16);
}

AnalyticsIdentities AnalyticsIdentities::From(const AnalyticsSettings& settings) {
    AnalyticsIdentities identities;
    auto make = [](std::string_view service, std::initializer_list<std::pair<const char*, const std::string*>> fields) {
        AnalyticsIdentity identity{std::string(service), {}};
        for (const auto& [name, value] : fields)
            if (!value->empty()) identity.fields[name] = *value;
        return identity;
    };
    identities.Set(make(AnalyticsServiceName::AppMetrica, {{"api_key", &settings.appMetricaApiKey}}));
    identities.Set(make(AnalyticsServiceName::Facebook,
                        {{"app_id", &settings.facebookAppId}, {"client_token", &settings.facebookClientToken}}));
    identities.Set(make(AnalyticsServiceName::GameAnalytics, {{"game_key", &settings.gameAnalyticsGameKey}}));
    return identities;
}

void AnalyticsIdentities::Set(AnalyticsIdentity identity) {
    // The old fingerprint must go before the fields are replaced, or `Find` would return the new
    // identity for it.
    if (auto old = byService.find(identity.service); old != byService.end())
        serviceByFingerprint.erase(old->second.Fingerprint());
    serviceByFingerprint[identity.Fingerprint()] = identity.service;
    // A copy of the key, because `identity` is moved from in the next statement.
    std::string service = identity.service;
    byService[service] = std::move(identity);
}

AnalyticsIdentity AnalyticsIdentities::Of(std::string_view service) const {
    if (auto found = byService.find(service); found != byService.end()) return found->second;
    return {std::string(service), {}};
}

const AnalyticsIdentity* AnalyticsIdentities::Find(std::string_view fingerprint) const {
    auto service = serviceByFingerprint.find(fingerprint);
    if (service == serviceByFingerprint.end()) return nullptr;
    // Needs no end check: `Set` fills both maps together.
    return &byService.find(service->second)->second;
}

} // namespace engine
