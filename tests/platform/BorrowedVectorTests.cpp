// A lent vector keeps its room from one use to the next, and a use nested inside another (a
// report that leads to another report) neither sees nor disturbs the outer one's items.
#include "platform/core/BorrowedVector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BorrowedVectorTests, RoomIsKeptBetweenUsesAndANestedUseStandsApart) {
    std::vector<int> store;
    {
        engine::BorrowedVector<int> outer(store);
        outer->assign({1, 2, 3});
        {
            engine::BorrowedVector<int> nested(store);
            EXPECT_THAT(*nested, IsEmpty());
            nested->assign({7, 8});
        }
        EXPECT_THAT(*outer, ElementsAre(1, 2, 3));
        for (int i = 4; i <= 100; ++i) outer->push_back(i);
    }
    EXPECT_THAT(store, IsEmpty()) << "what a use leaves behind is its room, not its items";
    EXPECT_GE(store.capacity(), 100u) << "the larger room is the one kept";
    const int* room = store.data();
    {
        engine::BorrowedVector<int> again(store);
        EXPECT_THAT(*again, IsEmpty());
        EXPECT_EQ(again->data(), room);
        for (int i = 0; i < 100; ++i) again->push_back(i);
        EXPECT_EQ(again->data(), room) << "the kept room was grown again";
    }
}

} // namespace
