/*
 * Checks the static PlayerPrefs calls, which pass through to whichever store is bound. The tests
 * write on one side and read on the other, call everything with no store bound, and use a
 * transaction through the static interface. The fixture binds its store before each test, and
 * Close leaves nothing bound.
 */
#include "platform/storage/PlayerPrefs.h"

#include "platform/storage/KeyValueStore.h"

#include "support/SqliteProbe.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using engine::PlayerPrefs;
using handoff::testing::SqliteProbe;
using handoff::testing::StoreFixture;

class PlayerPrefsTests : public StoreFixture {};

TEST_F(PlayerPrefsTests, CallsGoToTheBoundStore) {
    EXPECT_EQ(PlayerPrefs::Bound(), &Store());
    PlayerPrefs::SetInt(u"i", -3);
    PlayerPrefs::SetFloat(u"f", 0.5f);
    PlayerPrefs::SetString(u"s", u"text");
    EXPECT_EQ(Store().GetInt(u"i"), -3);
    EXPECT_EQ(Store().GetFloat(u"f"), 0.5f);
    EXPECT_EQ(Store().GetString(u"s"), u"text");
    // The opposite direction: a value written straight to the store is visible through the static
    // calls.
    Store().SetInt(u"direct", 8);
    EXPECT_TRUE(PlayerPrefs::HasKey(u"direct"));
    EXPECT_EQ(PlayerPrefs::GetInt(u"direct"), 8);
    EXPECT_EQ(PlayerPrefs::GetFloat(u"f"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString(u"s"), u"text");
    EXPECT_FALSE(PlayerPrefs::HasKey(u"absent"));
}

TEST_F(PlayerPrefsTests, EveryCallWithoutABoundStoreThrowsAClearError) {
    Close();
    // Wrapped as functions so that one loop can run them all. For the transaction, the constructor
    // alone must throw.
    const std::function<void()> calls[] = {
        [] { PlayerPrefs::HasKey(u"k"); },          [] { PlayerPrefs::GetInt(u"k"); },
        [] { PlayerPrefs::GetFloat(u"k"); },        [] { PlayerPrefs::GetString(u"k"); },
        [] { PlayerPrefs::SetInt(u"k", 1); },       [] { PlayerPrefs::SetFloat(u"k", 1.0f); },
        [] { PlayerPrefs::SetString(u"k", u"v"); }, [] { PlayerPrefs::Transaction transaction; },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error without a bound store";
        } catch (const std::logic_error& error) {
            // The message has to name the function the caller forgot. An exception of another type
            // is not caught here and fails the test.
            EXPECT_NE(std::string(error.what()).find("PlayerPrefs::Bind"), std::string::npos) << error.what();
        }
    }
}

TEST_F(PlayerPrefsTests, TransactionCommitsOrRollsBackOnTheBoundStore) {
    {
        PlayerPrefs::Transaction transaction;
        PlayerPrefs::SetInt(u"level", 3);
        PlayerPrefs::SetInt(u"coins", 30);
        transaction.Commit();
    }
    {
        // This scope ends without Commit, so 4 and 40 are dropped and the probe below still finds
        // 3 and 30 from the first scope.
        PlayerPrefs::Transaction transaction;
        PlayerPrefs::SetInt(u"level", 4);
        PlayerPrefs::SetInt(u"coins", 40);
    }
    SqliteProbe other(StorePath());
    EXPECT_EQ(other.IntegerUnder(u"level"), 3);
    EXPECT_EQ(other.IntegerUnder(u"coins"), 30);
}
