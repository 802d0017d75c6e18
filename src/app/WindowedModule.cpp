#include "app/WindowedModule.h"

#include "app/WindowedEntry.h"

#ifdef HANDOFF_WINDOWED_ON_DEMAND
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <iostream>
#include <string>
#endif

namespace handoff {

#ifdef HANDOFF_WINDOWED_ON_DEMAND

namespace {

using EntryFunction = int (*)(int, const CommandLine&);

// The window library is found relative to the file this function is in, and never by a search
// that LD_LIBRARY_PATH or the working folder could redirect: from the installed binary it is in
// the private library folder, in the build tree beside the binary, and beside the game's shared
// libraries for a program linked with them.
std::filesystem::path WindowedLibraryPath() {
    Dl_info info{};
    link_map* file = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&RunWindowedEntry), &info, reinterpret_cast<void**>(&file),
                RTLD_DL_LINKMAP) == 0 ||
        !file)
        return HANDOFF_WINDOWED_LIBRARY;
    std::error_code error;
    // The program itself has no name in the loader's list (dladdr would give argv[0], a bare
    // "handoff" when it was found through PATH): its own file is read from /proc.
    const std::filesystem::path self = file->l_name && *file->l_name
                                           ? std::filesystem::path(file->l_name)
                                           : std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = self.parent_path();
    const std::filesystem::path installed = folder / HANDOFF_WINDOWED_FROM_BINARY / HANDOFF_WINDOWED_LIBRARY;
    if (std::filesystem::is_regular_file(installed, error)) return installed;
    return folder / HANDOFF_WINDOWED_LIBRARY;
}

} // namespace

int RunWindowedEntry(WindowedEntry entry, const CommandLine& options) {
    const std::filesystem::path path = WindowedLibraryPath();
    // Kept open to the end of the process: SDL and the GL driver register exit handlers.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        std::cerr << "handoff: cannot open the window library " << path.string() << ": "
                  << (reason ? reason : "unknown reason") << "\n";
        return 2;
    }
    auto run = reinterpret_cast<EntryFunction>(dlsym(library, "handoff_windowed_entry"));
    if (!run) {
        std::cerr << "handoff: " << path.string() << " has no handoff_windowed_entry\n";
        return 2;
    }
    return run(static_cast<int>(entry), options);
}

#else

int RunWindowedEntry(WindowedEntry entry, const CommandLine& options) {
    return handoff_windowed_entry(static_cast<int>(entry), options);
}

#endif

} // namespace handoff
