/*
 * Owns the analytics services opened for the game and keeps the engine's current pointer in step
 * with them. Opening closes the old set, builds a new one and publishes it; closing withdraws the
 * pointer before the set is destroyed. The outbox listing works from the resolved folders and does
 * not open a set here.
 */
#include "app/AnalyticsWiring.h"

#include "app/CommandLine.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/AnalyticsSettings.h"
#include "platform/services/PrintAnalyticsOutbox.h"
#include "platform/storage/DataDirectory.h"

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

namespace handoff {
namespace {

std::unique_ptr<engine::AnalyticsServices>& OpenServices() {
    static std::unique_ptr<engine::AnalyticsServices> services;
    return services;
}

// Looks the dispatcher up for each callback; without one, the callback runs on the calling thread
// before this returns.
void PostToMainThread(std::function<void()> callback) {
    if (MainThreadDispatcher* dispatcher = MainThreadDispatcher::Instance().Get())
        dispatcher->Dispatch(std::move(callback));
    else
        callback();
}

} // namespace

engine::AnalyticsServices& OpenAnalytics(const engine::UserFolders& folders) {
    // Closing first keeps two sets from being open on the same outbox, and leaves none current if
    // Open throws.
    CloseAnalytics();
    auto& services = OpenServices();
    services = engine::AnalyticsServices::Open(
        folders.data, engine::AnalyticsSettings::FindFile(folders.config, folders.data), PostToMainThread);
    engine::AnalyticsServices::SetCurrent(services.get());
    return *services;
}

void CommitAnalytics() {
    if (auto& services = OpenServices()) services->CommitNow();
}

void CloseAnalytics() {
    auto& services = OpenServices();
    // Withdraws the pointer only if it is ours, so a set made current elsewhere stays in place.
    if (engine::AnalyticsServices::Current() == services.get())
        engine::AnalyticsServices::SetCurrent(nullptr);
    services.reset();
}

int RunAnalyticsOutboxMode(const CommandLine& options, std::ostream& out) {
    engine::UserFolders folders;
    try {
        folders = engine::ResolveUserFolders(options.dataDir);
    } catch (const std::exception& e) {
        std::cerr << "handoff: cannot use the data directory: " << e.what() << "\n";
        return 1;
    }
    // The same settings the game reads, so that the listing can tell which identities are configured.
    return engine::PrintAnalyticsOutbox(folders.data, out, engine::AnalyticsSettings::ProcessEnvironment,
                                        engine::AnalyticsSettings::FindFile(folders.config, folders.data));
}

int RunAnalyticsOutboxMode(const CommandLine& options) {
    return RunAnalyticsOutboxMode(options, std::cout);
}

} // namespace handoff
