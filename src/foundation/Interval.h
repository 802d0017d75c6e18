#pragma once

#include <utility>

namespace handoff {

// A range of values, from `From` to `To`, as template authors set it (a delay, a speed).
// A plain record: nothing checks that From <= To.
template <typename T> struct Interval {
    T From{};
    T To{};

    Interval() = default;
    Interval(T from, T to) : From(std::move(from)), To(std::move(to)) {}

    bool operator==(const Interval&) const = default;
};

} // namespace handoff
