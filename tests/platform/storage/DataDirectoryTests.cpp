/*
 * Checks which folders the resolvers pick from the command line, HANDOFF_DATA_DIR, the XDG
 * variables and HOME. Each table row builds a scratch directory, points the variables into it
 * through ScopedEnvironment, calls the resolver and compares paths relative to the scratch. The
 * environment belongs to the whole process, so rows run one after another and the scopes put it
 * back at the end of each row.
 */
#include "platform/storage/DataDirectory.h"

#include "platform/storage/StoreError.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

using engine::ResolveDataDirectory;
using handoff::testing::TempDirectory;

namespace {

// Sets or clears an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name(name) {
        // Copied into a string at once, because the setenv or unsetenv in Apply may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) previous = old;
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // No value removes the variable, while an empty string sets it to empty. The tables rely on
    // the two being different states.
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // scope. The tests pass string literals.
    const char* name;
    std::optional<std::string> previous;
};

} // namespace

TEST(DataDirectoryTests, TheFirstSourceThatIsSetWinsAndIsCreated) {
    // In the optional fields nullopt means the variable is unset and "" means it is set but empty;
    // an empty commandLine means none was given. For the row "XDG data home", XDG_DATA_HOME
    // becomes <scratch>/xdg and the result must be <scratch>/xdg/handoff.
    struct Case {
        const char* why;
        std::string commandLine;
        std::optional<std::string> handoffDataDir;
        std::optional<std::string> xdgDataHome;
        std::string expected; // relative to the scratch directory
    } cases[] = {
        {"command line over everything", "flag", "env", "xdg", "flag"},
        {"environment over XDG", "", "env", "xdg", "env"},
        {"XDG data home", "", std::nullopt, "xdg", "xdg/handoff"},
        {"empty environment value is not set", "", "", "xdg", "xdg/handoff"},
        {"home when XDG is unset", "", std::nullopt, std::nullopt, "home/.local/share/handoff"},
        {"home when XDG is relative", "", std::nullopt, "relative/xdg", "home/.local/share/handoff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDirectory scratch;
        auto inScratch = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            // Relative test values stand for absolute directories inside the scratch area,
            // except the one row that checks that a relative XDG_DATA_HOME is ignored.
            if (!value || value->empty() || value->starts_with("relative")) return value;
            return (scratch.Path() / *value).string();
        };
        // HOME points into the scratch area in every row, so the fallback never creates folders in
        // the real home directory.
        ScopedEnvironment home("HOME", (scratch.Path() / "home").string());
        ScopedEnvironment handoff("HANDOFF_DATA_DIR", inScratch(c.handoffDataDir));
        ScopedEnvironment xdg("XDG_DATA_HOME", inScratch(c.xdgDataHome));
        std::string commandLine = c.commandLine.empty() ? "" : (scratch.Path() / c.commandLine).string();

        std::filesystem::path resolved = ResolveDataDirectory(commandLine);
        EXPECT_EQ(resolved, scratch.Path() / c.expected);
        // Resolving also has to create the directory, since nothing in the test makes it
        // beforehand.
        EXPECT_TRUE(std::filesystem::is_directory(resolved));
    }
}

TEST(DataDirectoryTests, ARelativeOverrideBecomesAbsolute) {
    TempDirectory scratch;
    std::filesystem::path before = std::filesystem::current_path();
    // The working directory is process-wide. It is put back before the checks, so a failed
    // expectation cannot leave later tests in a directory that is about to be deleted.
    std::filesystem::current_path(scratch.Path());
    std::filesystem::path resolved = ResolveDataDirectory("saves");
    std::filesystem::current_path(before);
    EXPECT_TRUE(resolved.is_absolute());
    EXPECT_EQ(resolved, scratch.Path() / "saves");
}

TEST(DataDirectoryTests, ADirectoryThatCannotBeMadeIsAnError) {
    TempDirectory scratch;
    std::filesystem::path file = scratch.Path() / "occupied";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the resolver meets it.
    std::ofstream(file) << "a file, not a directory";
    EXPECT_THROW(ResolveDataDirectory(file.string()), engine::StoreError);
    // A regular file cannot have children, so creating a directory beneath it fails too.
    EXPECT_THROW(ResolveDataDirectory((file / "below").string()), engine::StoreError);
}

TEST(DataDirectoryTests, StateAndConfigFollowXdgUnlessTheDataFolderIsGiven) {
    struct Case {
        const char* why;
        std::string commandLine;
        std::optional<std::string> handoffDataDir, xdgState, xdgConfig;
        std::string data, state, config; // relative to the scratch directory
    } cases[] = {
        {"XDG folders", "", std::nullopt, "s", "c", "home/.local/share/handoff", "s/handoff", "c/handoff"},
        {"home folders", "", std::nullopt, std::nullopt, std::nullopt, "home/.local/share/handoff",
         "home/.local/state/handoff", "home/.config/handoff"},
        {"relative XDG values are ignored", "", std::nullopt, "relative/s", "relative/c",
         "home/.local/share/handoff", "home/.local/state/handoff", "home/.config/handoff"},
        {"a data folder on the command line holds everything", "flag", std::nullopt, "s", "c", "flag", "flag",
         "flag"},
        {"so does HANDOFF_DATA_DIR", "", "env", "s", "c", "env", "env", "env"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDirectory scratch;
        auto inScratch = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            // No row here uses an empty value, so unlike the first test there is no check for one;
            // an empty string would turn into the scratch directory itself.
            if (!value || value->starts_with("relative")) return value;
            return (scratch.Path() / *value).string();
        };
        ScopedEnvironment home("HOME", (scratch.Path() / "home").string());
        // Cleared so that the data folder falls back to HOME in the rows without an override,
        // whatever the calling environment holds.
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment handoff("HANDOFF_DATA_DIR", inScratch(c.handoffDataDir));
        ScopedEnvironment state("XDG_STATE_HOME", inScratch(c.xdgState));
        ScopedEnvironment config("XDG_CONFIG_HOME", inScratch(c.xdgConfig));
        std::string commandLine = c.commandLine.empty() ? "" : (scratch.Path() / c.commandLine).string();

        engine::UserFolders folders = engine::ResolveUserFolders(commandLine);
        EXPECT_EQ(folders.data, scratch.Path() / c.data);
        EXPECT_EQ(folders.state, scratch.Path() / c.state);
        EXPECT_EQ(folders.config, scratch.Path() / c.config);
    }
}
