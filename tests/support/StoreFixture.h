#pragma once

#include "support/TempDirectory.h"

#include "platform/storage/KeyValueStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace handoff::testing {

// A key-value store in a fresh temporary directory, bound to engine::PlayerPrefs for the
// length of each test and unbound afterwards.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path StorePath() const;
    engine::KeyValueStore& Store() { return *store; }
    // Closes the store and opens the same file again, as a restart of the game would.
    void Reopen();
    // Closes the store and unbinds it, so that the test can work on the file itself.
    void Close();
    void Open();

    TempDirectory directory;
    std::unique_ptr<engine::KeyValueStore> store;
};

} // namespace handoff::testing
