/*
 * Keeps the player's owned and worn skins as text in the bound store and turns that text back into
 * catalogue skins. Owned ids share one comma-separated string, while the worn skin has a key for
 * each kind. IsOwned and Worn read the store afresh and fall back on the free skin. Buy and Wear
 * write first and raise the change count afterwards, so whoever sees the count move reads the new
 * state.
 */
#include "game/SkinWardrobe.h"

#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/storage/StoreError.h"
#include "platform/storage/Utf16.h"

#include <algorithm>

namespace handoff {
namespace {

constexpr char16_t kSeparator = u',';

std::u16string_view WornKey(SkinKind kind) {
    return kind == SkinKind::Ball ? MyPlayerPrefs::KEY_SelectedBallSkin : MyPlayerPrefs::KEY_SelectedKitSkin;
}

// Printable for a log line: code units outside ASCII as '?', and no longer than a line.
std::string Printable(std::u16string_view text) {
    std::string narrow;
    // Control characters become '?' as well, so a damaged value cannot break the log line apart.
    for (char16_t unit : text.substr(0, 64))
        narrow.push_back(unit >= 0x20 && unit < 0x7f ? static_cast<char>(unit) : '?');
    if (text.size() > 64) narrow += "...";
    return narrow;
}

// Asked before a value is read as a string. It is false with no store bound, with nothing under
// the key, and with a value of another kind.
bool HoldsText(std::u16string_view key) {
    const engine::KeyValueStore* store = engine::PlayerPrefs::Bound();
    return store && store->KindUnder(key) == engine::KeyValueStore::StoredKind::Text;
}

} // namespace

unsigned SkinWardrobe::changeCount_ = 0;

unsigned SkinWardrobe::ChangeCount() { return changeCount_; }

std::vector<std::u16string> SkinWardrobe::OwnedEntries() {
    std::vector<std::u16string> entries;
    if (!HoldsText(MyPlayerPrefs::KEY_OwnedSkins)) return entries;
    const std::u16string list = MyPlayerPrefs::GetString(MyPlayerPrefs::KEY_OwnedSkins);
    std::size_t start = 0;
    // Empty pieces are dropped, so "ball.sunny,,kit.sky," gives two entries. The last piece has no
    // comma after it; its end is set to the list's size, and the next start then lies past it and
    // ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(kSeparator, start);
        if (end == std::u16string::npos) end = list.size();
        if (end > start) entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

bool SkinWardrobe::IsOwned(const Skin& skin) {
    // Compares addresses, so skin must be the catalogue's own entry and not a copy. The free skin
    // counts as owned without standing in the stored list.
    if (&skin == &DefaultSkin(skin.kind)) return true;
    const std::u16string id = engine::ToUtf16(skin.id);
    const std::vector<std::u16string> entries = OwnedEntries();
    return std::find(entries.begin(), entries.end(), id) != entries.end();
}

const Skin& SkinWardrobe::Worn(SkinKind kind) {
    const std::u16string_view key = WornKey(kind);
    const Skin& fallback = DefaultSkin(kind);
    // A missing key is the normal state before anything was worn, so it is not logged.
    if (!engine::PlayerPrefs::HasKey(key)) return fallback;
    if (!HoldsText(key)) {
        engine::Log::Write("SkinWardrobe: the worn skin under '" + Printable(key) +
                           "' is not a text; wearing the free skin '" + std::string(fallback.id) + "'");
        return fallback;
    }
    const std::u16string stored = MyPlayerPrefs::GetString(key);
    const Skin* skin = FindSkin(engine::ToUtf8(stored));
    // Also false when no skin was found, which keeps the code below from dereferencing null.
    const bool rightKind = skin && skin->kind == kind;
    if (rightKind && IsOwned(*skin)) return *skin;
    engine::Log::Write("SkinWardrobe: the worn skin under '" + Printable(key) + "' reads '" + Printable(stored) +
                       "', " + (rightKind ? "which is not owned" : "which is no skin of this kind") +
                       "; wearing the free skin '" + std::string(fallback.id) + "'");
    return fallback;
}

SkinWardrobe::Purchase SkinWardrobe::Buy(const Skin& skin, int price) {
    const int total = MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
    if (IsOwned(skin)) return {Outcome::AlreadyOwned, total, 0};
    // With 30 coins and a price of 45 this reports 15 missing, and nothing has been written yet.
    if (price > total) return {Outcome::NotEnoughCoins, total, price - total};
    std::u16string list;
    // Rebuilds the list from its entries, each followed by a comma, so "a,b" and a new "c" become
    // "a,b,c". Ids the catalogue does not know are carried over unchanged.
    for (const std::u16string& entry : OwnedEntries())
        list += entry + kSeparator;
    list += engine::ToUtf16(skin.id);
    try {
        // When a write throws, this object is destroyed without Commit before the handler runs, so
        // the handler can report the old total.
        MyPlayerPrefs::Transaction purchase;
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, total - price);
        MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_OwnedSkins, list);
        MyPlayerPrefs::SetString(WornKey(skin.kind), engine::ToUtf16(skin.id));
        purchase.Commit();
    } catch (const engine::StoreError& error) {
        engine::Log::Write("SkinWardrobe: buying '" + std::string(skin.id) + "' for " + std::to_string(price) +
                           " coins was not saved: " + error.what());
        return {Outcome::NotSaved, total, 0};
    }
    // Reached only after the commit, so a failed purchase makes nobody dress the models again.
    ++changeCount_;
    return {Outcome::Bought, total - price, 0};
}

// A store error is not caught here: it goes to the caller, and the change count stays as it was.
// Wearing the skin already worn still raises the count.
bool SkinWardrobe::Wear(const Skin& skin) {
    if (!IsOwned(skin)) return false;
    MyPlayerPrefs::SetString(WornKey(skin.kind), engine::ToUtf16(skin.id));
    ++changeCount_;
    return true;
}

} // namespace handoff
