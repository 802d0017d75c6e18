#pragma once

namespace engine {

class KeyValueStore;

// Makes the writes done during its lifetime one SQLite transaction: they all land on Commit(),
// or none of them does if the scope ends first (an early return, an exception). Scopes nest;
// an inner scope's writes land with its outermost scope. The store must outlive the scope.
class StoreTransaction {
public:
    explicit StoreTransaction(KeyValueStore& store);
    // Rolls back unless committed; never throws (a failed rollback is logged).
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // Durable when it returns, for the outermost scope. Throws std::logic_error when the scope
    // was already committed or an inner scope is still open, StoreError when SQLite refuses.
    void Commit();
    bool IsOpen() const { return open; }

private:
    KeyValueStore& store;
    int depth;
    bool open = true;
};

} // namespace engine
