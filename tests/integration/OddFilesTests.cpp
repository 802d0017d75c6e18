// Something other than a regular file where the game reads one (a directory, a FIFO, a file far
// too large), met by the real binary: one clear line naming the file, and the game goes on
// (or, for the config it cannot start without, stops with that line), never a signal and never a
// start that waits for good.
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace odd_files_tests {

namespace fs = std::filesystem;
using handoff::testing::OneLineHolds;
using handoff::testing::RunShell;
using handoff::testing::ShellRun;
using handoff::testing::TempDirectory;

// The binary with a time limit: a start blocked on a FIFO is a failure, not a hung suite.
ShellRun RunGame(const fs::path& dataDir, const fs::path& assetsDir) {
    ShellRun run = RunShell("HANDOFF_ASSETS_DIR='" + assetsDir.string() + "' timeout -s KILL 90 '" + HANDOFF_BINARY +
                            "' --headless --frames 30 --data-dir '" + dataDir.string() + "'");
    // 124: the time limit ran out.
    run.exitedNormally = run.exitedNormally && run.exitCode != 124;
    return run;
}

enum class Odd { Directory, Fifo, Huge };

void PutOddThing(const fs::path& file, Odd odd) {
    fs::remove_all(file);
    switch (odd) {
    case Odd::Directory: fs::create_directory(file); break;
    case Odd::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); break;
    case Odd::Huge:
        // A sparse file: a size far past the limit without the disk space.
        std::ofstream(file).put('{');
        fs::resize_file(file, 1ull << 32);
        break;
    }
}

TEST(OddFilesTests, ANonRegularFileWhereTheGameReadsOneIsOneLineAndTheGameGoesOn) {
    struct Case {
        const char* file;
        bool inDataDir;
        Odd odd;
        int exitCode;
        std::string said; // with the file's path, in one line
    };
    const Case cases[] = {
        {"analytics.json", true, Odd::Directory, 0, "a directory, not a regular file; analytics runs unconfigured"},
        {"analytics.json", true, Odd::Fifo, 0, "a FIFO, not a regular file; analytics runs unconfigured"},
        {"analytics.json", true, Odd::Huge, 0, "larger than 1048576 bytes; analytics runs unconfigured"},
        {"config.json", false, Odd::Directory, 1, "a directory, not a regular file"},
        {"config.json", false, Odd::Fifo, 1, "a FIFO, not a regular file"},
        {"config.json", false, Odd::Huge, 1, "larger than"},
        {"Levels/1.json", false, Odd::Directory, 0, "a directory, not a regular file"},
        {"Levels/1.json", false, Odd::Fifo, 0, "a FIFO, not a regular file"},
        {"Levels/1.json", false, Odd::Huge, 0, "larger than"},
        {"Models/Hero.gltf", false, Odd::Fifo, 0, "a FIFO, not a regular file"},
        {"Models/Hero.gltf", false, Odd::Huge, 0, "larger than"},
        {"Animators/Hero.controller.json", false, Odd::Fifo, 0, "a FIFO, not a regular file"},
        {"Animators/Hero.controller.json", false, Odd::Huge, 0, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.odd == Odd::Directory ? " as a directory"
                                           : c.odd == Odd::Fifo      ? " as a FIFO"
                                                                     : " of 4 GiB"));
        TempDirectory data, assets;
        fs::copy(HANDOFF_SOURCE_ASSETS_DIR, assets.Path(), fs::copy_options::recursive);
        const fs::path file = (c.inDataDir ? data.Path() : assets.Path()) / c.file;
        PutOddThing(file, c.odd);

        ShellRun run = RunGame(data.Path(), assets.Path());
        EXPECT_TRUE(run.exitedNormally) << "killed, or blocked until the time limit:\n" << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(OneLineHolds(run.err, {file.string(), c.said})) << run.err;
        if (c.exitCode == 0)
            EXPECT_EQ(run.out.rfind("level=1 outcome=running", 0), 0u) << run.out;
    }
}

} // namespace odd_files_tests
