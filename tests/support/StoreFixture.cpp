/*
 * Opens a store on a file in the fixture's temporary directory and binds it to PlayerPrefs around
 * each test.
 */
#include "support/StoreFixture.h"

#include "platform/storage/PlayerPrefs.h"

namespace handoff::testing {

void StoreFixture::SetUp() {
    Open();
}

void StoreFixture::TearDown() {
    Close();
}

std::filesystem::path StoreFixture::StorePath() const {
    return directory.Path() / engine::KeyValueStore::DefaultFileName;
}

void StoreFixture::Reopen() {
    Close();
    Open();
}

void StoreFixture::Close() {
    // Unbound first, so that PlayerPrefs is not left with a pointer to a destroyed store.
    engine::PlayerPrefs::Bind(nullptr);
    store.reset();
}

void StoreFixture::Open() {
    store = std::make_unique<engine::KeyValueStore>(StorePath());
    engine::PlayerPrefs::Bind(store.get());
}

} // namespace handoff::testing
