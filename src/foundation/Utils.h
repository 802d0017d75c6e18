#pragma once

#include "platform/DateTime.h"
#include "foundation/BaseEvent.h"
#include "foundation/EventSubscription.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/Random.h"
#include "platform/TimeSpan.h"
#include "platform/core/Errors.h"
#include "platform/core/Math.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Camera;
class GameObject;
class RectTransform;
}

namespace handoff {

// Small helpers shared by the whole game. Stateless apart from a constant table of
// magnitude suffixes. Main thread only, like their callers (Random draws from the one
// platform generator).
class Utils {
public:
    Utils() = delete;

    // Runs an optional callback: does nothing when `action` is empty.
    template <typename... Params, typename... Args>
    static void SafeInvoke(const std::function<void(Params...)>& action, Args&&... args) {
        if (action) action(std::forward<Args>(args)...);
    }

    // The last element. Throws engine::PlainError for an empty list.
    template <typename T> static T Last(const std::vector<T>& list) {
        if (list.empty()) throw engine::PlainError();
        return list.back();
    }

    // An element at an index drawn uniformly by engine::Random (one draw per call).
    // Throws engine::PlainError for an empty list, before drawing.
    template <typename T> static T Random(const std::vector<T>& list) {
        if (list.empty()) throw engine::PlainError();
        return list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
    }

    // Calls action(item, index) for each element in order, the index counting from 0.
    template <typename T, typename Action> static void ForEach(const std::vector<T>& list, Action&& action) {
        // By index, not by iterator: an action that appends to the list does not leave
        // the walk on freed memory.
        for (std::size_t i = 0; i < list.size(); ++i)
            action(list[i], static_cast<int>(i));
    }

    // A new list with every element of `coll` in enumeration order.
    template <std::ranges::input_range Range>
    static std::vector<std::ranges::range_value_t<Range>> ToList(Range&& coll) {
        std::vector<std::ranges::range_value_t<Range>> list;
        if constexpr (std::ranges::sized_range<Range>) list.reserve(std::ranges::size(coll));
        for (auto&& item : coll)
            list.emplace_back(std::forward<decltype(item)>(item));
        return list;
    }

    // The element at `index`, or the first one when `index` is past the end.
    // Throws engine::PlainError for an empty array and std::out_of_range for a negative index.
    template <std::ranges::random_access_range Array>
    requires std::ranges::sized_range<Array>
    static std::ranges::range_value_t<Array> SafeGetElement(const Array& arr, int index) {
        const auto size = std::ranges::size(arr);
        if (size == 0) throw engine::PlainError();
        if (index < 0) throw std::out_of_range("SafeGetElement: negative index " + std::to_string(index));
        const auto at = static_cast<std::size_t>(index) < size ? index : 0;
        return std::ranges::begin(arr)[at];
    }

    // Compact text with 1 to 3 digits before the point, exactly two after it (cut, never
    // rounded) and a magnitude suffix: 999, 1.00K, 12.34K, 1.23M, 2.14B. Negative numbers
    // read as the minus sign followed by the text of their magnitude.
    static std::string NumToString(int x);
    // `f` rounded to the nearest integer, an exact half to the even neighbour, then as above.
    // Values past the int range keep going up the suffix table (1e30 gives 1.00ff);
    // NaN and infinities read "NaN", "Infinity" and "-Infinity".
    static std::string NumToString(float f);

    // Seconds with three decimals and a comma as the decimal mark, from the millisecond
    // count rounded half to even: 1.5 gives "1,500", 12.3456 gives "12,346". Under a second
    // the seconds read 0 ("0,250").
    static std::string SecondsToString(float sec);

    // "mm:ss", or "hh:mm:ss" from one hour on; the fraction of a second is cut. A span of a
    // day or more counts all its hours ("26:00:00"); a negative span reads "-" followed by
    // the text of its magnitude.
    static std::string TimeSpanToString(engine::TimeSpan timeSpan);

    // True when `a` is absent or falls on another calendar date than `b`; the fields are
    // compared as stored, without any time-zone conversion.
    static bool IsDifferentDays(const std::optional<engine::DateTime>& a, const engine::DateTime& b);

    // Each component rounded to the nearest integer, an exact half to the even neighbour.
    static glm::vec3 Round(const glm::vec3& v);
    // (x, y, 0).
    static glm::vec3 ToVector3(const glm::vec2& v);

    // A normally distributed number with the given mean and variance (Box-Muller, sine
    // form, single precision), always finite. Makes two draws from engine::Random: angle, then
    // radius (from (0, 1]; a radius draw of 0, one in 2^24, is drawn again).
    static float NormalDistrib(int mean, float variance);

    // The camera's viewport position of `point` (0..1 from the bottom-left) scaled by the
    // rectangle's width and height: a position in canvas units from the canvas's bottom-left
    // corner. Depth is dropped.
    static glm::vec2 WorldToCanvasPoint(const glm::vec3& point, const engine::RectTransform& canvasRect,
                                        const engine::Camera& camera);

    // Sets the layer of `obj` and of every descendant, inactive ones included.
    static void SetLayerOnAll(engine::GameObject& obj, int layer);

    // A subscription that ends after the first publication: `callback` runs, then a second
    // listener hands the removal of both to the main-thread dispatcher (the channel's list
    // may not change while it is being walked). Published again before the dispatcher's next
    // drain, `callback` runs again. The returned handle ends it early.
    template <typename T>
    static EventSubscription SubscribeOnce(BaseEvent<T>& evt, std::function<void(const T&)> callback) {
        EventSubscription first = evt.Subscribe(std::move(callback));
        auto second = std::make_shared<EventSubscription>();
        *second = evt.Subscribe([first, second](const T&) {
            MainThreadDispatcher::Instance()->Dispatch([first, second] {
                first.Unsubscribe();
                second->Unsubscribe();
            });
        });
        return first;
    }

    // Appends `v` and a line break to the on-screen debug text: the active object named
    // "debug_text" with a text label, made visible. Does nothing when there is none.
    static void MyLog(const std::string& v);
};

} // namespace handoff
