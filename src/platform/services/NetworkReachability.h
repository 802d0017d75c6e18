#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Whether the device has any route to the internet right now: a network interface other than
// loopback that is up and has a routable address, or a default route in the kernel's table.
// Every query reads the system anew; nothing is cached. This is the boolean that analytics
// events carry as "connection".
class NetworkReachability {
public:
    // The override when one is set, otherwise QuerySystem(). Safe from any thread.
    static bool IsOnline();
    // The real test, ignoring any override.
    static bool QuerySystem();

    // Makes IsOnline() answer `online` until cleared with nullopt (tests).
    static void SetOverride(std::optional<bool> online);
    // Sets an override for its lifetime and restores the previous state after.
    class ScopedOverride {
    public:
        explicit ScopedOverride(bool online);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        std::optional<bool> previous;
    };

    // The pieces of QuerySystem(), exposed so the parsing can be tested on given tables.
    // `table` is the text of /proc/net/route (IPv4) or /proc/net/ipv6_route (IPv6).
    static bool HasDefaultRoute(std::string_view table);
    static bool HasDefaultRouteIpv6(std::string_view table);
    static bool HasUsableInterface();
};

} // namespace engine
