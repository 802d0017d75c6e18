#include "platform/services/NetworkReachability.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

const char* RouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkReachabilityTests, Ipv4RouteTable) {
    struct Case {
        const char* rows;
        bool hasDefault;
        const char* why;
    };
    const Case cases[] = {
        {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true, "default route via a gateway"},
        {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false, "only the local subnet"},
        {"wlan0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false,
         "a default route that is down"},
        {"lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false,
         "a default route over loopback"},
        {"eth0\tzzzz\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", false, "a row that does not parse"},
        {"eth0\t00000000\n", false, "a row cut short"},
        {"", false, "no routes at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NetworkReachability::HasDefaultRoute(std::string(RouteHeader) + c.rows), c.hasDefault);
    }
    EXPECT_FALSE(NetworkReachability::HasDefaultRoute("")) << "an unreadable file";
}

TEST(NetworkReachabilityTests, Ipv6RouteTable) {
    const std::string zero(32, '0');
    struct Case {
        std::string row;
        bool hasDefault;
        const char* why;
    };
    const Case cases[] = {
        {zero + " 00 " + zero +
             " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0",
         true, "default route via a gateway"},
        {zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo", false,
         "the kernel's unreachable entry on loopback"},
        {"fd000000000000000000000000000000 40 " + zero + " 00 " + zero +
             " 00000100 00000001 00000000 00000001 eth0",
         false, "only the local prefix"},
        {zero + " 00 " + zero + " 00 " + zero + " 00000400 00000002 00000000 00000002 eth0", false,
         "a default route that is down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NetworkReachability::HasDefaultRouteIpv6(c.row + "\n"), c.hasDefault);
    }
}

TEST(NetworkReachabilityTests, OverrideWinsAndScopesRestore) {
    bool system = NetworkReachability::QuerySystem();
    {
        NetworkReachability::ScopedOverride offline(false);
        EXPECT_FALSE(NetworkReachability::IsOnline());
        {
            NetworkReachability::ScopedOverride online(true);
            EXPECT_TRUE(NetworkReachability::IsOnline());
        }
        EXPECT_FALSE(NetworkReachability::IsOnline());
    }
    // With no override the real query answers again, and it agrees with its pieces.
    EXPECT_EQ(NetworkReachability::IsOnline(), system);
    EXPECT_EQ(NetworkReachability::IsOnline(), NetworkReachability::QuerySystem());
}

} // namespace
} // namespace engine
