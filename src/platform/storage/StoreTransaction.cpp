/*
 * Ties one savepoint of the store to a C++ scope, handing back the depth it got on opening to
 * close it.
 */
#include "platform/storage/StoreTransaction.h"

#include "platform/Log.h"
#include "platform/storage/KeyValueStore.h"

#include <exception>
#include <stdexcept>

namespace engine {

StoreTransaction::StoreTransaction(KeyValueStore& store) : store(store), depth(store.BeginSavepoint()) {}

StoreTransaction::~StoreTransaction() {
    if (!open) return;
    try {
        store.RollbackSavepoint(depth);
    } catch (const std::exception& error) {
        Log::Write(std::string("StoreTransaction: rollback failed: ") + error.what());
    }
}

void StoreTransaction::Commit() {
    if (!open) throw std::logic_error("StoreTransaction: already committed");
    store.ReleaseSavepoint(depth);
    // Cleared only after the release returns, so if that throws, the destructor still rolls back.
    open = false;
}

} // namespace engine
