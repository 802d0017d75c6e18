#include "platform/services/NetworkReachability.h"

#include <emscripten.h>

namespace engine {
namespace {

// -1: no override; 0 and 1: the forced answer. The browser build has one thread.
int overrideState = -1;

// The browser's own online state; under node (the headless build) there is no navigator.
EM_JS(int, BrowserOnline, (), {
    return (typeof navigator !== 'undefined' && 'onLine' in navigator) ? (navigator.onLine ? 1 : 0) : 0;
});

} // namespace

bool NetworkReachability::IsOnline() {
    if (overrideState >= 0) return overrideState == 1;
    return QuerySystem();
}

bool NetworkReachability::QuerySystem() { return BrowserOnline() != 0; }

void NetworkReachability::SetOverride(std::optional<bool> online) {
    overrideState = online ? (*online ? 1 : 0) : -1;
}

NetworkReachability::ScopedOverride::ScopedOverride(bool online)
    : previous(overrideState < 0 ? std::nullopt : std::optional<bool>(overrideState == 1)) {
    SetOverride(online);
}

NetworkReachability::ScopedOverride::~ScopedOverride() { SetOverride(previous); }

// The routing tables and interfaces belong to the desktop; the browser only says online or not.
bool NetworkReachability::HasDefaultRoute(std::string_view) { return false; }
bool NetworkReachability::HasDefaultRouteIpv6(std::string_view) { return false; }
bool NetworkReachability::HasUsableInterface() { return BrowserOnline() != 0; }

} // namespace engine
