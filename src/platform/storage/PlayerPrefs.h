#pragma once

#include "platform/storage/StoreTransaction.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class KeyValueStore;

// The game's door to the key-value store: static calls on the one store bound at start-up.
// The caller owns the store and keeps it alive while it is bound. Using the facade with no
// store bound throws std::logic_error. Main thread only.
class PlayerPrefs {
public:
    PlayerPrefs() = delete;

    // Binds the store every later call goes to; nullptr unbinds.
    static void Bind(KeyValueStore* store);
    static KeyValueStore* Bound();

    static bool HasKey(std::u16string_view key);
    // 0, 0.0f or the empty text for a missing key or one that holds another type.
    static int32_t GetInt(std::u16string_view key);
    static float GetFloat(std::u16string_view key);
    static std::u16string GetString(std::u16string_view key);
    // Durable when they return (or when the enclosing Transaction commits).
    static void SetInt(std::u16string_view key, int32_t value);
    static void SetFloat(std::u16string_view key, float value);
    static void SetString(std::u16string_view key, std::u16string_view value);

    // A StoreTransaction on the bound store: the writes inside land together on Commit(), or
    // not at all. The store must stay bound until the scope ends.
    class Transaction {
    public:
        Transaction();
        void Commit() { inner.Commit(); }
        bool IsOpen() const { return inner.IsOpen(); }

    private:
        StoreTransaction inner;
    };

private:
    static KeyValueStore& Store();
};

} // namespace engine
