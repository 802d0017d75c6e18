/*
 * Checks that writes made inside a StoreTransaction take effect together or not at all. A scope
 * opens the transaction in its constructor, Commit keeps the writes, and leaving without Commit
 * undoes them. A separate SqliteProbe connection shows what the outside world can see at each
 * point. Nested scopes must commit from the inside out, and the outermost decides what finally
 * reaches the file.
 */
#include "platform/storage/StoreTransaction.h"

#include "platform/Log.h"
#include "platform/storage/KeyValueStore.h"

#include "support/SqliteProbe.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using engine::StoreTransaction;
using handoff::testing::SqliteProbe;
using handoff::testing::StoreFixture;

class StoreTransactionTests : public StoreFixture {};

TEST_F(StoreTransactionTests, WritesLandTogetherOnCommit) {
    SqliteProbe other(StorePath());
    {
        StoreTransaction transaction(Store());
        Store().SetInt(u"level", 6);
        Store().SetInt(u"coins", 340);
        // Inside the scope the store reads its own writes, while nobody else sees either yet.
        EXPECT_EQ(Store().GetInt(u"level"), 6);
        EXPECT_EQ(other.IntegerUnder(u"level"), std::nullopt);
        EXPECT_EQ(other.IntegerUnder(u"coins"), std::nullopt);
        transaction.Commit();
        EXPECT_FALSE(transaction.IsOpen());
    }
    EXPECT_EQ(other.IntegerUnder(u"level"), 6);
    EXPECT_EQ(other.IntegerUnder(u"coins"), 340);
    Reopen();
    EXPECT_EQ(Store().GetInt(u"level"), 6);
    EXPECT_EQ(Store().GetInt(u"coins"), 340);
}

TEST_F(StoreTransactionTests, LeavingTheScopeWithoutCommitRollsBack) {
    // Written outside a transaction, so it is already committed and is the value that the rollback
    // has to restore.
    Store().SetInt(u"level", 5);
    {
        StoreTransaction transaction(Store());
        Store().SetInt(u"level", 6);
        Store().SetString(u"new", u"x");
    }
    EXPECT_EQ(Store().GetInt(u"level"), 5);
    EXPECT_FALSE(Store().HasKey(u"new"));
    // The store is not left inside a transaction: the next plain write is visible outside.
    Store().SetInt(u"after", 1);
    EXPECT_EQ(SqliteProbe(StorePath()).IntegerUnder(u"after"), 1);
}

TEST_F(StoreTransactionTests, AnExceptionInsideTheScopeRollsBack) {
    auto saveHalfway = [this] {
        StoreTransaction transaction(Store());
        Store().SetInt(u"level", 9);
        throw std::runtime_error("interrupted");
    };
    // Unwinding destroys the transaction before the exception is caught here, so the rollback is
    // already done when the next line runs.
    EXPECT_THROW(saveHalfway(), std::runtime_error);
    EXPECT_FALSE(Store().HasKey(u"level"));
    Reopen();
    EXPECT_FALSE(Store().HasKey(u"level"));
}

TEST_F(StoreTransactionTests, NestedScopesLandWithTheOutermost) {
    // An inner commit is provisional: in the third row it succeeds, yet the outer rollback takes
    // its write away as well. An inner rollback drops only the inner write, as the second row
    // shows.
    struct Case {
        const char* why;
        bool commitInner;
        bool commitOuter;
        bool innerKept;
        bool outerKept;
    } cases[] = {
        {"both commit", true, true, true, true},
        {"inner rolls back, outer commits", false, true, false, true},
        {"inner commits, outer rolls back", true, false, false, false},
        {"neither commits", false, false, false, false},
    };
    // Gives each row its own keys, such as outer0 and inner0, so that values kept by one row
    // cannot satisfy the next. One digit is enough for up to ten rows.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::u16string outerKey = u"outer" + std::u16string(1, static_cast<char16_t>(u'0' + round));
        std::u16string innerKey = u"inner" + std::u16string(1, static_cast<char16_t>(u'0' + round));
        ++round;
        {
            StoreTransaction outer(Store());
            Store().SetInt(outerKey, 1);
            {
                StoreTransaction inner(Store());
                Store().SetInt(innerKey, 1);
                if (c.commitInner) inner.Commit();
            }
            if (c.commitOuter) outer.Commit();
        }
        SqliteProbe other(StorePath());
        EXPECT_EQ(other.IntegerUnder(innerKey).has_value(), c.innerKept);
        EXPECT_EQ(other.IntegerUnder(outerKey).has_value(), c.outerKept);
    }
}

TEST_F(StoreTransactionTests, CommitsOutOfTurnAreRefused) {
    StoreTransaction outer(Store());
    {
        StoreTransaction inner(Store());
        // The outer scope cannot commit while the inner one is open. The refusal leaves it open
        // and usable, and its commit further down succeeds.
        EXPECT_THROW(outer.Commit(), std::logic_error);
        EXPECT_TRUE(outer.IsOpen());
        inner.Commit();
        // A scope can be committed once; repeating it is an error, not a silent success.
        EXPECT_THROW(inner.Commit(), std::logic_error);
    }
    Store().SetInt(u"k", 1);
    outer.Commit();
    EXPECT_EQ(SqliteProbe(StorePath()).IntegerUnder(u"k"), 1);
}

TEST_F(StoreTransactionTests, ScopesRunSilently) {
    engine::LogCapture log;
    {
        StoreTransaction committed(Store());
        Store().SetInt(u"a", 1);
        committed.Commit();
    }
    { StoreTransaction rolledBack(Store()); }
    // Neither a commit nor a rollback is worth a log line, and the expected rollback must not look
    // like a problem.
    EXPECT_TRUE(log.Lines().empty());
}
