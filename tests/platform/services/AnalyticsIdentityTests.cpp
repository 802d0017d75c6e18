/*
 * Checks SHA-256 hex digests against known answers, then the fingerprints that tell analytics
 * identities apart. An identity is a service name plus a map of fields. The fingerprints built by
 * hand in the second test serve as the expected values for the set built from settings, so both
 * routes must agree for equal input.
 */
#include "platform/services/AnalyticsIdentity.h"

#include "platform/services/AnalyticsSettings.h"
#include "platform/services/Sha256.h"

#include <gtest/gtest.h>

#include <set>

namespace engine {
namespace {

TEST(AnalyticsIdentityTests, Sha256MatchesKnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        // The trace shows at most 20 characters, so the 1000-byte input doesn't flood a failure
        // message; for the empty input, substr(0, 20) is simply empty.
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(Sha256Hex(c.input), c.digest);
    }
}

// A fingerprint tells identities apart without holding their values.
TEST(AnalyticsIdentityTests, FingerprintsSeparateIdentitiesAndHideTheirKeys) {
    auto of = [](std::string service, std::map<std::string, std::string> fields) {
        return AnalyticsIdentity{std::move(service), std::move(fields)}.Fingerprint();
    };
    const std::vector<std::string> prints = {
        of("appmetrica", {{"api_key", "SECRET-KEY-1"}}),
        of("appmetrica", {{"api_key", "SECRET-KEY-2"}}),
        of("facebook", {{"api_key", "SECRET-KEY-1"}}), // the same value under another service
        of("appmetrica", {}),
        of("facebook", {{"app_id", "a"}, {"client_token", "bc"}}),
        of("facebook", {{"app_id", "ab"}, {"client_token", "c"}}), // the same letters split otherwise
    };
    // A set drops duplicates, so the sizes match only if all six prints differ. The last two would
    // collide if just the values were joined, as "a" + "bc" and "ab" + "c" both give "abc".
    EXPECT_EQ(std::set<std::string>(prints.begin(), prints.end()).size(), prints.size());
    for (const auto& print : prints) {
        EXPECT_EQ(print.size(), 16u);
        EXPECT_EQ(print.find("SECRET"), std::string::npos);
    }
    // Equal input must give the same print on a second computation, or the lookups by print below
    // could not work.
    EXPECT_EQ(of("appmetrica", {{"api_key", "SECRET-KEY-1"}}), prints[0]);

    AnalyticsSettings settings;
    settings.appMetricaApiKey = "SECRET-KEY-1";
    settings.gameAnalyticsGameKey = "game";
    settings.gameAnalyticsSecretKey = "SECRET-GA";
    auto identities = AnalyticsIdentities::From(settings);
    EXPECT_EQ(identities.FingerprintOf("appmetrica"), prints[0]);
    // No Facebook setting was filled in, so its print must equal that of an identity with no
    // fields.
    EXPECT_EQ(identities.FingerprintOf("facebook"), of("facebook", {}));
    // The GameAnalytics secret key signs that service's requests and is no part of the identity.
    EXPECT_EQ(identities.Of("gameanalytics").fields, (std::map<std::string, std::string>{{"game_key", "game"}}));
    // Fatal on null because the next line dereferences the result.
    ASSERT_NE(identities.Find(prints[0]), nullptr);
    EXPECT_EQ(identities.Find(prints[0])->service, "appmetrica");
    // prints[1] was made from SECRET-KEY-2, which these settings don't hold, so the lookup must
    // give null.
    EXPECT_EQ(identities.Find(prints[1]), nullptr);
}

} // namespace
} // namespace engine
