#include "platform/services/CollectorEndpoint.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(CollectorEndpointTests, HttpsAnywherePlainHttpOnlyToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
        bool loopback;
    };
    const Case cases[] = {
        {"https://collector.example.org/v1/batches", true, false},
        {"HTTPS://collector.example.org/", true, false}, // scheme case does not matter
        {"https://127.0.0.1:8443/batches", true, true},
        {"http://127.0.0.1:8080/batches", true, true},
        {"http://127.10.20.30/batches", true, true}, // all of 127.0.0.0/8
        {"http://localhost:9000/", true, true},
        {"http://[::1]:9000/", true, true},
        {"http://collector.example.org/batches", false, false}, // plain http to another host
        {"http://10.0.0.1/batches", false, false},              // a private address is not this machine
        {"http://127.0.0.1.example.org/", false, false},        // a name that only starts like loopback
        {"http://localhost.example.org/", false, false},
        {"ftp://127.0.0.1/batches", false, false}, // other schemes never
        {"file:///etc/passwd", false, false},
        {"collector.example.org/batches", false, false}, // no scheme
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(!CollectorEndpoint::Problem(c.url).has_value(), c.allowed);
        EXPECT_EQ(CollectorEndpoint::IsLoopback(c.url), c.loopback);
    }
}

TEST(CollectorEndpointTests, RedactedFormLeavesOutCredentialsPathAndQuery) {
    struct Case {
        const char* url;
        const char* redacted;
    };
    const Case cases[] = {
        {"https://user:secret-pass@collector.example.org:8443/v1/token-in-path?key=secret-query#frag",
         "https://collector.example.org:8443"},
        {"https://collector.example.org/v1", "https://collector.example.org"},
        {"nonsense", "(unparsable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CollectorEndpoint::Redacted(c.url), c.redacted);
    }
    auto problem =
        CollectorEndpoint::Problem("http://user:secret-pass@collector.example.org/x?key=secret-query");
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->find("secret"), std::string::npos);
}

} // namespace
} // namespace engine
