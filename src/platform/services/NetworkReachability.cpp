#include "platform/services/NetworkReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace engine {
namespace {

// -1: no override; 0 and 1: the forced answer.
std::atomic<int> overrideState{-1};

std::optional<bool> CurrentOverride() {
    int state = overrideState.load();
    if (state < 0) return std::nullopt;
    return state == 1;
}

std::string ReadWhole(const char* path) {
    std::ifstream in(path);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr unsigned RouteFlagUp = 0x1; // RTF_UP

// Link-local addresses (169.254/16, fe80::/10) exist on isolated links too, so they prove nothing.
bool IsRoutable(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (host >> 16) != 0xA9FE && host != 0;
    }
    if (address->sa_family == AF_INET6) {
        const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
        bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
        bool unspecified = true;
        for (int i = 0; i < 16; ++i)
            unspecified = unspecified && bytes[i] == 0;
        return !linkLocal && !unspecified;
    }
    return false;
}

} // namespace

bool NetworkReachability::IsOnline() {
    if (auto forced = CurrentOverride()) return *forced;
    return QuerySystem();
}

bool NetworkReachability::QuerySystem() {
    return HasUsableInterface() || HasDefaultRoute(ReadWhole("/proc/net/route")) ||
           HasDefaultRouteIpv6(ReadWhole("/proc/net/ipv6_route"));
}

void NetworkReachability::SetOverride(std::optional<bool> online) {
    overrideState.store(online ? (*online ? 1 : 0) : -1);
}

NetworkReachability::ScopedOverride::ScopedOverride(bool online) : previous(CurrentOverride()) {
    SetOverride(online);
}

NetworkReachability::ScopedOverride::~ScopedOverride() {
    SetOverride(previous);
}

// /proc/net/route: a header line, then "Iface Destination Gateway Flags RefCnt Use Metric Mask
// ..." with addresses and flags in hex. A default route has destination and mask 0 and is up.
bool NetworkReachability::HasDefaultRoute(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        if (iface == "lo") continue;
        try {
            if (std::stoul(destination, nullptr, 16) == 0 && std::stoul(mask, nullptr, 16) == 0 &&
                (std::stoul(flags, nullptr, 16) & RouteFlagUp))
                return true;
        } catch (const std::exception&) {
            continue;
        }
    }
    return false;
}

// /proc/net/ipv6_route, no header: "dest destPrefixLen src srcPrefixLen nextHop metric refCnt
// use flags iface". A default route has an all-zero destination with prefix length 0, is up,
// and is not the kernel's catch-all unreachable entry on lo.
bool NetworkReachability::HasDefaultRouteIpv6(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >>
              use >> flags >> iface))
            continue;
        if (iface == "lo") continue;
        if (destination != std::string(32, '0') || prefix != "00") continue;
        try {
            if (std::stoul(flags, nullptr, 16) & RouteFlagUp) return true;
        } catch (const std::exception&) {
            continue;
        }
    }
    return false;
}

bool NetworkReachability::HasUsableInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* item = list; item && !found; item = item->ifa_next) {
        if (!item->ifa_addr) continue;
        if (!(item->ifa_flags & IFF_UP) || (item->ifa_flags & IFF_LOOPBACK)) continue;
        found = IsRoutable(item->ifa_addr);
    }
    freeifaddrs(list);
    return found;
}

} // namespace engine
