/*
 * Forwards the static preference calls to one process-wide store pointer, looked up afresh through
 * Store() each time, so a rebinding takes effect at the next call.
 */
#include "platform/storage/PlayerPrefs.h"

#include "platform/storage/KeyValueStore.h"

#include <stdexcept>

namespace engine {
namespace {

// Not owned: replacing or clearing it through Bind leaves the previous store open.
KeyValueStore* boundStore = nullptr;

} // namespace

void PlayerPrefs::Bind(KeyValueStore* store) {
    boundStore = store;
}

KeyValueStore* PlayerPrefs::Bound() {
    return boundStore;
}

KeyValueStore& PlayerPrefs::Store() {
    if (!boundStore) throw std::logic_error("PlayerPrefs: no store is bound; call PlayerPrefs::Bind first");
    return *boundStore;
}

bool PlayerPrefs::HasKey(std::u16string_view key) {
    return Store().HasKey(key);
}
int32_t PlayerPrefs::GetInt(std::u16string_view key) {
    return Store().GetInt(key);
}
float PlayerPrefs::GetFloat(std::u16string_view key) {
    return Store().GetFloat(key);
}
std::u16string PlayerPrefs::GetString(std::u16string_view key) {
    return Store().GetString(key);
}
void PlayerPrefs::SetInt(std::u16string_view key, int32_t value) {
    Store().SetInt(key, value);
}
void PlayerPrefs::SetFloat(std::u16string_view key, float value) {
    Store().SetFloat(key, value);
}
void PlayerPrefs::SetString(std::u16string_view key, std::u16string_view value) {
    Store().SetString(key, value);
}

// Store() is evaluated before inner is constructed, so with nothing bound this throws
// std::logic_error and no transaction begins.
PlayerPrefs::Transaction::Transaction() : inner(Store()) {}

} // namespace engine
