/*
 * Creates a uniquely named directory and removes it on destruction.
 */
#include "support/TempDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace handoff::testing {

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "handoff-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("TempDirectory: cannot create a directory from " + pattern);
    path = pattern;
}

TempDirectory::~TempDirectory() {
    // The error_code overload reports a failed removal here instead of throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace handoff::testing
