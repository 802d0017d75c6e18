// The "config" reader as start-up runs it: the resource is read from the assets folder and
// parsed; the reward-list conversion sees whatever array the document holds.
#include "FuzzSupport.h"

#include "persistence/GameParams.h"
#include "platform/resources/Resources.h"

#include <nlohmann/json.hpp>

namespace handoff {
// Forgets the parameters between inputs, as a fresh start would.
class GameParamsTestAccess {
public:
    static void Forget() { GameParams::instance.reset(); }
};
} // namespace handoff

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        engine::Resources::SetRoot(fuzzing::ScratchDirectory() / "assets");
        return true;
    }();
    (void)ready;
    fuzzing::WriteScratch("assets/config.json", data, size);
    handoff::GameParamsTestAccess::Forget();
    std::string error;
    if (handoff::GameParams::CheckConfig(error)) {
        nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
        if (!doc.is_discarded() && doc.is_object())
            for (auto& [key, value] : doc.items())
                if (value.is_array()) {
                    try {
                        (void)handoff::GameParams::JsonArrayToIntList(value);
                    } catch (const std::exception&) {
                    }
                }
    }
    return 0;
}
