#pragma once

#include <functional>

namespace handoff {

// An operation that finishes later and reports through exactly one of two callbacks.
// `AsyncAction<>` is called as (onSuccess, onFail); `AsyncAction<T>` takes one data
// argument in front: (dataArg, onSuccess, onFail).
template <typename... Data>
using AsyncAction =
    std::function<void(Data..., std::function<void()> onSuccess, std::function<void()> onFail)>;

} // namespace handoff
