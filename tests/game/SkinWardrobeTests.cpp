// Owned and worn skins in the store, and buying one with the coin total.
#include "game/SkinCatalogue.h"
#include "game/SkinWardrobe.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/storage/PlayerPrefs.h"

#include "support/SqliteProbe.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace handoff {
namespace {

using Outcome = SkinWardrobe::Outcome;

// The helpers pick skins by their place in the catalogue, and the cases rely on those picks being
// unowned in a new store. SetCoins writes the total directly, so a case can set an exact balance
// without earning it.
class SkinWardrobeTest : public testing::StoreFixture {
protected:
    // The tests compare addresses, so this hands out the catalogue's own entry and not a copy.
    // at() throws when the catalogue has no second ball.
    static const Skin& PaidBall() { return *SkinsOfKind(SkinKind::Ball).at(1); }
    static const Skin& OtherPaidBall() { return *SkinsOfKind(SkinKind::Ball).at(2); }
    static const Skin& PaidKit() { return *SkinsOfKind(SkinKind::Kit).at(1); }
    static int Coins() { return MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins); }
    static void SetCoins(int coins) { MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, coins); }
    // Counts lines, not occurrences: a line holding the text twice still adds one.
    int LinesWith(const std::string& text) const {
        int count = 0;
        for (const std::string& line : log.Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }
    engine::LogCapture log;
};

TEST_F(SkinWardrobeTest, AStoreWithoutSkinKeysOwnsAndWearsOnlyTheFreeSkins) {
    for (SkinKind kind : {SkinKind::Ball, SkinKind::Kit}) {
        // Comparing addresses asks for more than an equal id: Worn must return the very entry
        // DefaultSkin returns.
        EXPECT_EQ(&SkinWardrobe::Worn(kind), &DefaultSkin(kind));
        for (const Skin* skin : SkinsOfKind(kind))
            EXPECT_EQ(SkinWardrobe::IsOwned(*skin), skin == &DefaultSkin(kind)) << skin->id;
    }
    // A key that was never written is the normal state of a new store, so reading it must not be
    // logged as damage.
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

TEST_F(SkinWardrobeTest, BuyingSpendsTheCoinsOwnsAndWearsTheSkinAndSurvivesARestart) {
    SetCoins(100);
    const SkinWardrobe::Purchase bought = SkinWardrobe::Buy(PaidBall(), 60);
    EXPECT_EQ(bought.outcome, Outcome::Bought);
    EXPECT_EQ(bought.coinsAfter, 40);
    Reopen();
    EXPECT_EQ(Coins(), 40);
    EXPECT_TRUE(SkinWardrobe::IsOwned(PaidBall()));
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &PaidBall());
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Kit), &DefaultSkin(SkinKind::Kit)) << "a ball leaves the kit alone";

    // A second purchase keeps the first; buying an owned skin again costs nothing.
    const SkinWardrobe::Purchase kit = SkinWardrobe::Buy(PaidKit(), 40);
    EXPECT_EQ(kit.outcome, Outcome::Bought);
    EXPECT_EQ(kit.coinsAfter, 0);
    // No coins are left here, yet the answer is AlreadyOwned and not NotEnoughCoins: ownership is
    // decided before the price is looked at.
    EXPECT_EQ(SkinWardrobe::Buy(PaidBall(), 60).outcome, Outcome::AlreadyOwned);
    Reopen();
    EXPECT_EQ(Coins(), 0);
    EXPECT_TRUE(SkinWardrobe::IsOwned(PaidBall()));
    EXPECT_TRUE(SkinWardrobe::IsOwned(PaidKit()));
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Kit), &PaidKit());
}

TEST_F(SkinWardrobeTest, ASkinDearerThanTheTotalSaysHowManyCoinsAreMissingAndWritesNothing) {
    SetCoins(59);
    // Counted after SetCoins, so the row of the coin total is already included. The store is
    // closed while the probe reads the file and opened again for the purchases.
    const int64_t rows = [&] {
        Close();
        const int64_t count = testing::SqliteProbe(StorePath()).RowCount();
        Open();
        return count;
    }();
    // 60 - 59 leaves 1 coin missing, and the total stays at 59.
    const SkinWardrobe::Purchase refused = SkinWardrobe::Buy(PaidBall(), 60);
    EXPECT_EQ(refused.outcome, Outcome::NotEnoughCoins);
    EXPECT_EQ(refused.coinsMissing, 1);
    EXPECT_EQ(refused.coinsAfter, 59);
    // Exactly the total is enough.
    EXPECT_EQ(SkinWardrobe::Buy(PaidBall(), 59).outcome, Outcome::Bought);
    EXPECT_EQ(Coins(), 0);
    Close();
    // The purchase changes the coin total in its existing row, so only two rows are new.
    EXPECT_EQ(testing::SqliteProbe(StorePath()).RowCount(), rows + 2) << "the owned list and the worn ball";
    Open();
}

TEST_F(SkinWardrobeTest, WearingTakesOnlyOwnedSkinsAndSurvivesARestart) {
    EXPECT_FALSE(SkinWardrobe::Wear(PaidBall()));
    // The refusal must leave no key at all, not even one naming the free ball.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(MyPlayerPrefs::KEY_SelectedBallSkin));
    SetCoins(500);
    ASSERT_EQ(SkinWardrobe::Buy(PaidBall(), 100).outcome, Outcome::Bought);
    ASSERT_EQ(SkinWardrobe::Buy(OtherPaidBall(), 100).outcome, Outcome::Bought);
    // Buying the other ball has just put it on, so this call has to change the worn skin back.
    EXPECT_TRUE(SkinWardrobe::Wear(PaidBall()));
    Reopen();
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &PaidBall());
    EXPECT_TRUE(SkinWardrobe::Wear(DefaultSkin(SkinKind::Ball)));
    Reopen();
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &DefaultSkin(SkinKind::Ball));
    EXPECT_TRUE(SkinWardrobe::IsOwned(OtherPaidBall()));
}

TEST_F(SkinWardrobeTest, TheChangeCountMovesOnlyWhenAPurchaseOrAWearChangedTheStore) {
    SetCoins(150);
    // The steps share one store and their order matters. 151 is one coin more than the 150 held.
    // The purchase at 100 leaves 50, so the offer at 10 is affordable and can fail only because
    // the ball is owned. That purchase also put the ball on, so wearing the free ball is a real
    // change, and so is wearing the bought one after it.
    const struct {
        const char* name;
        std::function<bool()> act; // true when the store should have changed
    } steps[] = {
        {"wearing a skin not owned", [] { return SkinWardrobe::Wear(PaidBall()); }},
        {"a purchase short of coins", [] { return SkinWardrobe::Buy(PaidBall(), 151).outcome == Outcome::Bought; }},
        {"a purchase", [] { return SkinWardrobe::Buy(PaidBall(), 100).outcome == Outcome::Bought; }},
        {"buying an owned skin", [] { return SkinWardrobe::Buy(PaidBall(), 10).outcome == Outcome::Bought; }},
        {"wearing the free ball again", [] { return SkinWardrobe::Wear(DefaultSkin(SkinKind::Ball)); }},
        {"wearing the bought ball", [] { return SkinWardrobe::Wear(PaidBall()); }},
    };
    const bool expected[] = {false, false, true, false, true, true};
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(steps[n].name);
        const unsigned before = SkinWardrobe::ChangeCount();
        EXPECT_EQ(steps[n].act(), expected[n]);
        // A purchase writes the coins, the owned list and the worn skin, but moves the count by
        // one, not by three.
        EXPECT_EQ(SkinWardrobe::ChangeCount(), before + (expected[n] ? 1u : 0u));
    }

    // A purchase the store refuses changed nothing either.
    {
        // The probe is a second connection to the same file. SQLite keeps triggers in the database
        // itself, so this one also acts on the wardrobe's own writes.
        testing::SqliteProbe probe(StorePath());
        probe.Execute("CREATE TRIGGER refuse_text BEFORE INSERT ON prefs WHEN NEW.kind = 3 "
                      "BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    }
    // 50 coins are left from the steps above, so a kit at 10 is affordable and only the store can
    // refuse it.
    const unsigned before = SkinWardrobe::ChangeCount();
    EXPECT_EQ(SkinWardrobe::Buy(PaidKit(), 10).outcome, Outcome::NotSaved);
    EXPECT_EQ(SkinWardrobe::ChangeCount(), before);
}

TEST_F(SkinWardrobeTest, ADamagedOrUnknownWornSkinReadsAsTheFreeOneWithOneLogLineAndLosesNothingElse) {
    const std::string kitKey = "0x0c1a0fd2";
    // Values set through MyPlayerPrefs are well-formed texts with a wrong content; the two set
    // through engine::PlayerPrefs bypass that layer and are wrong in type or form. "kit.midnight"
    // must not be the kit PaidKit() returns, or that case would damage nothing. An empty text
    // counts as damage, unlike a missing key.
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"an unknown id", [] { MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedKitSkin, u"kit.from-the-future"); }},
        {"a ball's id", [] { MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedKitSkin, u"ball.sunny"); }},
        {"a kit not owned", [] { MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedKitSkin, u"kit.midnight"); }},
        {"an integer", [] { engine::PlayerPrefs::SetInt(MyPlayerPrefs::KEY_SelectedKitSkin, 7); }},
        {"unmasked text", [] { engine::PlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedKitSkin, u"kit.sky"); }},
        {"an empty text", [] { MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedKitSkin, u""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MyPlayerPrefs::SetCurrentLevelNum(7);
        SetCoins(300);
        ASSERT_EQ(SkinWardrobe::Buy(PaidBall(), 100).outcome, Outcome::Bought);
        // This also wears the kit, so the damage replaces a valid selection. The two purchases
        // take the total from 300 to 100.
        ASSERT_EQ(SkinWardrobe::Buy(PaidKit(), 100).outcome, Outcome::Bought);
        c.damage();
        Reopen();
        // Cleared after the reopening, so that the count below covers only what reading the worn
        // kit logs.
        log.Clear();
        EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Kit), &DefaultSkin(SkinKind::Kit));
        EXPECT_EQ(LinesWith("'" + kitKey + "'"), 1) << ::testing::PrintToString(log.Lines());
        // Everything else reads as it was written.
        EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 7);
        EXPECT_EQ(Coins(), 100);
        EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &PaidBall());
        EXPECT_TRUE(SkinWardrobe::IsOwned(PaidKit()));
        // A damaged skin choice must not be reported as damaged progress.
        EXPECT_EQ(MyPlayerPrefs::DamageInSavedProgress(), "");
        // Wearing a skin again repairs the key.
        EXPECT_TRUE(SkinWardrobe::Wear(PaidKit()));
        EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Kit), &PaidKit());
        // The next case starts from an empty store.
        Close();
        // Without this the next case would find both skins owned, and its purchases would return
        // AlreadyOwned.
        testing::SqliteProbe(StorePath()).Execute("DELETE FROM prefs;");
        Open();
    }
}

TEST_F(SkinWardrobeTest, AnOwnedEntryNoSkinHasIsSkippedAndKeptThroughAPurchase) {
    // Three entries between commas: an id the catalogue lacks, an empty one and a real ball. The
    // first two must not stop the third from being found.
    MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_OwnedSkins, u"ball.from-the-future,,ball.sunny");
    EXPECT_TRUE(SkinWardrobe::IsOwned(*FindSkin("ball.sunny")));
    SetCoins(100);
    ASSERT_EQ(SkinWardrobe::Buy(PaidKit(), 10).outcome, Outcome::Bought);
    // The raw text is read because IsOwned takes a catalogue skin and cannot be asked about an
    // unknown id.
    const std::u16string list = MyPlayerPrefs::GetString(MyPlayerPrefs::KEY_OwnedSkins);
    EXPECT_NE(list.find(u"ball.from-the-future"), std::u16string::npos);
    EXPECT_TRUE(SkinWardrobe::IsOwned(*FindSkin("ball.sunny")));
    EXPECT_TRUE(SkinWardrobe::IsOwned(PaidKit()));
}

TEST_F(SkinWardrobeTest, APurchaseTheStoreRefusesHalfWayLeavesTheCoinsAndTheSkinsAsTheyWere) {
    SetCoins(100);
    {
        // The coin total (an integer) is written first and goes through; the owned list (a
        // text) is refused, as a full disk would refuse it: the coins must come back.
        testing::SqliteProbe probe(StorePath());
        probe.Execute("CREATE TRIGGER refuse_text BEFORE INSERT ON prefs WHEN NEW.kind = 3 "
                      "BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    }
    const SkinWardrobe::Purchase refused = SkinWardrobe::Buy(PaidBall(), 60);
    EXPECT_EQ(refused.outcome, Outcome::NotSaved);
    EXPECT_EQ(refused.coinsAfter, 100);
    EXPECT_EQ(LinesWith("no room"), 1);
    // Had the first write stayed, the total would read 100 - 60 = 40.
    EXPECT_EQ(Coins(), 100);
    EXPECT_FALSE(SkinWardrobe::IsOwned(PaidBall()));
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &DefaultSkin(SkinKind::Ball));
}

} // namespace
} // namespace handoff
