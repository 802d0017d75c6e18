// Preference decoding: whatever a save store holds under the game's keys (hand-edited,
// damaged, another version) must decode without a crash. The input chooses a key, a kind and
// raw stored bytes; every typed getter then reads them.
#include "FuzzSupport.h"

#include "persistence/AdType.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"

#include <cstring>
#include <memory>

using handoff::MyPlayerPrefs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<engine::KeyValueStore> store = [] {
        fuzzing::QuietLog();
        auto s = std::make_unique<engine::KeyValueStore>(fuzzing::ScratchDirectory() / "prefs.sqlite");
        engine::PlayerPrefs::Bind(s.get());
        return s;
    }();
    if (size < 2) return 0;
    const std::u16string keys[] = {
        std::u16string(MyPlayerPrefs::KEY_CurrentLevelNum),
        MyPlayerPrefs::KEY_CurrencyCount(handoff::CurrencyType::Coins),
        MyPlayerPrefs::KEY_AdViews(handoff::AdType::Interstitial),
        std::u16string(MyPlayerPrefs::KEY_IsSoundMuted),
        std::u16string(MyPlayerPrefs::KEY_VibrationOn),
        u"time",
    };
    const std::u16string& key = keys[data[0] % (sizeof keys / sizeof keys[0])];
    const uint8_t kind = data[1] % 3;
    data += 2;
    size -= 2;
    if (kind == 0 && size >= 4) {
        int32_t v;
        std::memcpy(&v, data, 4);
        engine::PlayerPrefs::SetInt(key, v);
    } else if (kind == 1 && size >= 4) {
        float v;
        std::memcpy(&v, data, 4);
        engine::PlayerPrefs::SetFloat(key, v);
    } else {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), data, text.size() * 2);
        engine::PlayerPrefs::SetString(key, text);
    }
    (void)MyPlayerPrefs::GetCurrentLevelNum();
    (void)MyPlayerPrefs::GetCurrencyCount(handoff::CurrencyType::Coins);
    (void)MyPlayerPrefs::GetAdViews(handoff::AdType::Interstitial);
    (void)MyPlayerPrefs::IsSoundOn();
    (void)MyPlayerPrefs::IsVibrationOn();
    (void)MyPlayerPrefs::GetFloat(key, 1.5f);
    (void)MyPlayerPrefs::GetString(key, u"default");
    try {
        (void)MyPlayerPrefs::LoadTime(key);
    } catch (const std::exception&) {
        // Text that is not a 64-bit decimal number is refused with an error, by design.
    }
    return 0;
}
