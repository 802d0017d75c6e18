/*
 * Loads libcurl at run time and fills a table of function pointers through which the rest of the
 * program calls it. Curl runs Open on its first call and keeps the result, success or failure, for
 * the life of the process. Open hands out the table only when the library loads, every listed
 * function is found and curl's global initialisation succeeds, so a caller needs just one null
 * check.
 */
#include "platform/services/CurlLibrary.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <string>

namespace engine {
namespace {

// The name Debian's libcurl4 (and most other systems) give libcurl's current interface.
constexpr const char* LibraryName = "libcurl.so.4";

// Looks up one function and, if it is absent, adds its name to `missing`. Two absent names give
// "curl_url, curl_free". The type cast is unchecked, so the name must match the pointer it fills.
template <typename Function>
bool Find(void* library, const char* name, Function& into, std::string& missing) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    if (!into) missing += (missing.empty() ? "" : ", ") + std::string(name);
    return into != nullptr;
}

const CurlLibrary* Open() {
    // Kept open to the end of the process, as a linked library would be.
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read before any other dl call, which could replace the message.
        const char* reason = dlerror();
        Log::Write(LogLevel::Error, std::string("analytics: cannot open ") + LibraryName + ", nothing can be uploaded: " +
                   (reason ? reason : "unknown reason"));
        return nullptr;
    }
    // Static, because callers keep using the returned address after Open ends.
    static CurlLibrary curl{};
    std::string missing;
    // The individual results are ignored on purpose: all lookups run, so one log line can name
    // everything that is absent.
    Find(library, "curl_easy_init", curl.easy_init, missing);
    Find(library, "curl_easy_cleanup", curl.easy_cleanup, missing);
    Find(library, "curl_easy_setopt", curl.easy_setopt, missing);
    Find(library, "curl_easy_getinfo", curl.easy_getinfo, missing);
    Find(library, "curl_easy_strerror", curl.easy_strerror, missing);
    Find(library, "curl_multi_init", curl.multi_init, missing);
    Find(library, "curl_multi_cleanup", curl.multi_cleanup, missing);
    Find(library, "curl_multi_add_handle", curl.multi_add_handle, missing);
    Find(library, "curl_multi_remove_handle", curl.multi_remove_handle, missing);
    Find(library, "curl_multi_perform", curl.multi_perform, missing);
    Find(library, "curl_multi_info_read", curl.multi_info_read, missing);
    Find(library, "curl_multi_poll", curl.multi_poll, missing);
    Find(library, "curl_multi_wakeup", curl.multi_wakeup, missing);
    Find(library, "curl_slist_append", curl.slist_append, missing);
    Find(library, "curl_slist_free_all", curl.slist_free_all, missing);
    Find(library, "curl_url", curl.url, missing);
    Find(library, "curl_url_cleanup", curl.url_cleanup, missing);
    Find(library, "curl_url_set", curl.url_set, missing);
    Find(library, "curl_url_get", curl.url_get, missing);
    Find(library, "curl_free", curl.free, missing);
    Find(library, "curl_getdate", curl.getdate, missing);
    // Kept out of the table, since it is needed only here.
    decltype(&::curl_global_init) globalInit = nullptr;
    Find(library, "curl_global_init", globalInit, missing);
    if (!missing.empty()) {
        Log::Write(LogLevel::Error, std::string("analytics: ") + LibraryName + " is too old (it lacks " + missing +
                   "), nothing can be uploaded");
        return nullptr;
    }
    // Must succeed before the table is handed out, as the other curl functions rely on it.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        Log::Write(LogLevel::Error, std::string("analytics: ") + LibraryName + " did not start, nothing can be uploaded");
        return nullptr;
    }
    return &curl;
}

} // namespace

const CurlLibrary* Curl() {
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait for it. A null result is kept as well, so a failed load is neither retried nor
    // logged again.
    static const CurlLibrary* const curl = Open();
    return curl;
}

} // namespace engine
