/*
 * Fetches the startup storage problem, if one was recorded on the JavaScript module object, as a
 * C++ string.
 */
#include "platform/storage/web/BrowserStorage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace engine {
namespace {

EM_JS(char*, ReadStartupProblem, (), {
    var problem = Module['handoffStorageProblem'];
    if (!problem) return 0;
    var size = lengthBytesUTF8(problem) + 1;
    var copy = _malloc(size);
    stringToUTF8(problem, copy, size);
    return copy;
});

} // namespace

std::string BrowserStorage::StartupProblem() {
    // The JavaScript side allocates the copy with _malloc, so it is owned here and released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> text(ReadStartupProblem(), &std::free);
    return text ? std::string(text.get()) : std::string();
}

} // namespace engine
