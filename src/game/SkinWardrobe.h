#pragma once

#include "game/SkinCatalogue.h"

#include <string>
#include <vector>

namespace handoff {

// The player's skins as the store keeps them: which are owned, which is worn of each kind, and
// buying one. Every read goes to the store (through MyPlayerPrefs' scrambled access), so a
// restart sees what the last call wrote. Main thread only; a store must be bound.
//
// A damaged or unknown value never costs the player anything else: an owned list entry no
// skin has is skipped (and kept in the store, so a later version that knows it still finds it);
// a worn skin that is unknown, not owned or not stored as text reads as the free skin of its
// kind, with one log line naming the key and the value.
class SkinWardrobe {
public:
    SkinWardrobe() = delete;

    static bool IsOwned(const Skin& skin);
    static const Skin& Worn(SkinKind kind);

    enum class Outcome { Bought, AlreadyOwned, NotEnoughCoins, NotSaved };
    struct Purchase {
        Outcome outcome;
        int coinsAfter;   // the coin total the store holds afterwards
        int coinsMissing; // how many more the skin needs, for NotEnoughCoins; else 0
    };
    // Spends `price` coins of the stored total and makes the skin owned and worn, all in one
    // store transaction: after a kill the store holds either all of it or none. A store that
    // refuses the write gives NotSaved with a log line, and the store as it was.
    static Purchase Buy(const Skin& skin, int price);

    // Wears an owned skin (false, and nothing written, for one not owned).
    static bool Wear(const Skin& skin);

    // Rises by one each time Buy or Wear changes what the store holds, so that whatever shows
    // the worn skins can compare it once a frame (no store read, no allocation) and redress
    // only when it moved. Starts at 0 for the process; not saved.
    static unsigned ChangeCount();

private:
    static std::vector<std::u16string> OwnedEntries();
    static unsigned changeCount_;
};

} // namespace handoff
