#pragma once

#include <optional>
#include <string>
#include <vector>

namespace handoff {

// What one run of the binary was asked to do.
struct CommandLine {
    enum class Mode { Play, Headless, Solve, CheckLevels, Screenshot, AnalyticsOutbox, Help, Version };

    Mode mode = Mode::Play;
    std::optional<int> level;     // --level N (or the N of --solve N): a practice run
    bool save = false;            // --save: a --level run saves its progress after all
    bool verbose = false;         // --verbose: the log's info lines on the terminal too
    std::vector<int> taps;        // --taps F1,F2,...
    int maxFrames = 3600;         // --frames MAX
    std::string dataDir;          // --data-dir DIR (empty: HANDOFF_DATA_DIR or the user's data folder)
    std::string screenshotFile;   // --screenshot FILE
    std::optional<int> frame;     // --frame F
    int width = 540, height = 960; // --size WxH
    bool hud = true;              // --no-hud (screenshots): the scene without the HUD
    // --press NAME@F (repeatable, screenshots): a tap on the button NAME's centre at frame F.
    struct Press {
        std::string button;
        int frame = 0;
    };
    std::vector<Press> presses;
    std::string buySkin;          // --buy SKIN_ID (headless): buy the skin before the frames run

    // True when a won level may save the progress: not in a practice run (--level without
    // --save).
    bool SavesProgress() const { return !level || save; }

    // Parses argv (each option with a value as "--opt value" or "--opt=value"); on a bad
    // command line returns nullopt and sets `error` to a one-line reason.
    static std::optional<CommandLine> Parse(const std::vector<std::string>& args, std::string& error);
    static std::string Usage();
};

} // namespace handoff
