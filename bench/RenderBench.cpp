// What drawing costs, measured against bench_EmptyWindow (an SDL2 + GLES3 window that only
// clears and swaps), both in the same virtual display (an Xvfb of our own, Mesa's llvmpipe):
//  - time from process start to the first drawn frame (fork/exec to the end of the first
//    swap and glFinish),
//  - median, mean and 99th-percentile frame time while playing level 10 with the bot's winning taps
//    (each frame: the world's step on the 1/60 s clock, the draw, the swap, glFinish; no
//    pacing),
//  - peak resident memory of each process.
// Each program runs --runs times (default 3), alternating; the table shows every run and the
// medians over the runs. A game run fails unless its last frame drew the scene and the session
// is still playing level 10 or has won it.
//
//   build/release/bench/bench_RenderBench [--runs N] [--frames N] [--size WxH]
//       [--baseline BUILD_DIR --baseline-name NAME] [--times FILE]
//
// The window is 720 x 1280 unless --size says otherwise. --baseline adds a third program to
// each round: the game of another build tree (its own `handoff --solve 10` taps and its own
// bench_RenderBench --game child, which must accept --size), for comparing two versions in
// one run. --times writes every frame's time as CSV (program,run,frame,ms) for the report's
// pictures.
//
// `--game` is the child that plays; the driver starts it and reads its frame stamps.
#include "ChildProcess.h"
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "game/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlWindow.h"

#include <GLES3/gl3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Nanoseconds on the steady clock, which wall-clock adjustments do not move. On Linux its epoch is
// common to all processes, so a stamp the child prints can be set against a start time taken in
// the driver.
long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Splits a comma-separated list and skips empty items: "30,,95" gives {30, 95}, and an empty text
// gives no taps. atoi reports no error, so an item that is not a number becomes 0.
std::vector<int> ParseTaps(const std::string& text) {
    std::vector<int> taps;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) taps.push_back(std::atoi(item.c_str()));
    return taps;
}

// --- the child that plays --------------------------------------------------------------

int PlayAndReport(int frames, const std::string& taps, int width, int height) {
    engine::Log::SetStderrEnabled(false);
    // Held by pointer because it is built inside the try block but used after it. Being declared
    // before `app`, the window also outlives the game that draws into it.
    std::unique_ptr<engine::SdlWindow> window;
    try {
        engine::SdlWindow::Settings settings;
        settings.width = width;
        settings.height = height;
        window = std::make_unique<engine::SdlWindow>(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_RenderBench: %s\n", e.what());
        return 1;
    }
    // mkdtemp replaces the X's in place, so this has to be a writable array. A new directory for
    // each child means that no run starts from the progress saved by another.
    char scratch[] = "/tmp/handoff-bench-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    handoff::CommandLine options;
    options.mode = handoff::CommandLine::Mode::Play;
    options.level = 10;
    options.taps = ParseTaps(taps);
    options.dataDir = scratch;
    int status = 0;
    {
        // The game lives in its own block so that it is destroyed, and done with its data
        // directory, before remove_all deletes that directory below.
        handoff::GameApp app(options);
        std::string error;
        if (!app.Start(error, true)) {
            std::fprintf(stderr, "bench_RenderBench: %s\n", error.c_str());
            return 1;
        }
        engine::World& world = app.World();
        engine::Renderer& renderer = world.Service<engine::Renderer>();
        // The size comes from the window's drawable and not from the requested width and height,
        // since the two can differ.
        renderer.SetOutputSize(window->DrawableWidth(), window->DrawableHeight());
        for (int frame = 0; frame < frames; ++frame) {
            // The step is the same 1/60 s however long the frame really took, so the taps meet the
            // same game time on a slow machine as on a fast one.
            world.Step(1.0 / 60.0);
            window->Swap();
            // Swap may return while drawing is still queued. glFinish blocks until the GL commands
            // are complete, so the stamp below includes the cost of the drawing.
            glFinish();
            std::printf("%s %lld\n", frame == 0 ? "first" : "frame", Now());
        }
        std::fflush(stdout);
        if (!renderer.LastFrame().drewScene) {
            std::fprintf(stderr, "bench_RenderBench: the last frame drew no scene\n");
            status = 1;
        }
        // The frames count only if they played the level: started by the taps and not lost.
        handoff::GameController::CycleState state = handoff::GameController::CycleState::Idle;
        // `state` starts as Idle, so a world without any GameController fails the check below just
        // as an unplayed level does.
        world.ForEachObject(false, [&](engine::GameObject& object) {
            if (auto* session = object.GetComponent<handoff::GameController>()) state = session->State();
        });
        if (state != handoff::GameController::CycleState::Playing &&
            state != handoff::GameController::CycleState::Won) {
            std::fprintf(stderr, "bench_RenderBench: level 10 was not played (session state %d)\n",
                         static_cast<int>(state));
            status = 1;
        }
    }
    std::filesystem::remove_all(scratch);
    return status;
}

// --- the driver ------------------------------------------------------------------------

struct Xvfb {
    pid_t pid = -1;
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // If fork fails, pid stays -1: the parent then reads end-of-file from the pipe, Start
        // returns false and the destructor has nothing to kill.
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // With -displayfd the server picks a free display number itself and writes it,
            // followed by a newline, to this descriptor once it is ready. That serves both as the
            // choice of display and as the signal to go on.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x2400x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            // Reached only when exec fails, for example when Xvfb is not installed. _exit skips
            // the exit handlers and stdio buffers copied from the driver; the pipe closes with the
            // process, and the parent sees end-of-file.
            _exit(127);
        }
        // The parent must drop its own copy of the write end, or a server that dies early would
        // never show as end-of-file and the loop below would sit out its full timeout.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Waits up to 20 seconds for each byte. A newline, end-of-file or a timeout ends the loop;
        // with no digits read, the start counts as failed.
        while (poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) return false;
        // Set in the driver's own environment for later child processes to inherit, so Start must
        // come before the first Run.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The figures of one run, or in Drive's last rows the medians over several. `frames` counts
// stamps, so it is one more than the entries in `frameMs`: 600 frames leave 599 intervals.
struct Measured {
    std::vector<double> frameMs; // in the order drawn
    double firstFrameMs = 0.0;
    double meanMs = 0.0;
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double peakMiB = 0.0;
    int frames = 0;
    bool ok = false;
};

// Runs one program to its end and derives its figures from the stamps on its standard output. A
// non-zero exit status or fewer than two stamps returns a Measured with `ok` still false.
Measured Run(const std::vector<std::string>& argv) {
    Measured m;
    const bench::ChildRun run = bench::RunChild(argv, false);
    const long long start = run.startNs;
    std::vector<long long> stamps;
    std::stringstream lines(run.output);
    std::string word;
    long long value = 0;
    // The word is read and dropped; only the order of the lines tells the first frame from the
    // rest. Reading stops at the first pair that does not parse, so a program measured here must
    // print nothing else on standard output.
    while (lines >> word >> value)
        stamps.push_back(value);
    if (stamps.size() < 2 || run.status != 0) return m;
    std::vector<double> frames;
    for (size_t i = 1; i < stamps.size(); ++i)
        frames.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    // Copied before the sort below, because the CSV needs the times in the order drawn.
    m.frameMs = frames;
    double sum = 0.0;
    for (double f : frames)
        sum += f;
    std::sort(frames.begin(), frames.end());
    // Process start to first stamp. This time is kept out of the mean, median and percentile,
    // which cover only the intervals between stamps.
    m.firstFrameMs = static_cast<double>(stamps[0] - start) / 1e6;
    m.meanMs = sum / static_cast<double>(frames.size());
    m.medianMs = frames[frames.size() / 2];
    // With 599 intervals the index is 599 * 99 / 100 = 593, which leaves five slower frames above
    // it. The min keeps the index inside the vector.
    m.p99Ms = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    m.peakMiB = static_cast<double>(run.maxResidentKiB) / 1024.0;
    m.frames = static_cast<int>(stamps.size());
    m.ok = true;
    return m;
}

// Returns what the command prints on standard output. Its exit status is not looked at, and a
// failed popen gives an empty string, which WinningTaps reports as no taps.
std::string Capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// Takes a copy, so the caller's order survives the sort. For an even count it returns the upper of
// the two middle values: {1, 2, 3, 4} gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void PrintRow(const char* name, const std::string& run, const Measured& m) {
    std::printf("%-14s %-6s %10.1f %10.3f %10.3f %10.3f %10.1f %7d\n", name, run.c_str(), m.firstFrameMs,
                m.medianMs, m.meanMs, m.p99Ms, m.peakMiB, m.frames);
}

// The bot's winning taps for level 10 from `game` (a handoff binary), or empty.
std::string WinningTaps(const std::string& game) {
    const std::string solved = Capture(game + " --solve 10 2>/dev/null");
    const size_t at = solved.find("win=");
    if (at == std::string::npos || solved.compare(at, 8, "win=none") == 0) return {};
    // Takes the text between "win=" and the end of the line: from "win=12,40\n" it returns
    // "12,40". Without a newline the count becomes huge and substr stops at the end of the text.
    return solved.substr(at + 4, solved.find('\n', at) - at - 4);
}

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Measured> runs;
};

struct Options {
    int runs = 3;
    int frames = 600;
    int width = 720, height = 1280;
    std::string baseline, baselineName = "baseline", timesFile;
};

// Prepares the command lines, starts the display, runs each program once per round and prints the
// medians. The taps are searched for before the display starts, so a missing solution ends the
// benchmark early. Returns 1 on any failure.
int Drive(const Options& o) {
    // Sibling programs are located from the running binary and not from the current directory:
    // from build/release/bench/ the game is build/release/handoff.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path dir = self.parent_path();
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string frames = std::to_string(o.frames);
    std::vector<Program> programs;
    programs.push_back({"empty window", {(dir / "bench_EmptyWindow").string(), "--report", "--frames", frames,
                                          "--size", size}, {}});
    const std::string game = (dir.parent_path() / "handoff").string();
    const std::string taps = WinningTaps(game);
    if (taps.empty()) {
        std::fprintf(stderr, "bench_RenderBench: '%s --solve 10' found no winning taps\n", game.c_str());
        return 1;
    }
    programs.push_back({"handoff", {self.string(), "--game", "--frames", frames, "--taps", taps, "--size", size}, {}});
    std::string baselineTaps;
    if (!o.baseline.empty()) {
        const std::filesystem::path root = o.baseline;
        // The baseline's own binary supplies its taps, as taps that win in one version need not
        // win in another.
        baselineTaps = WinningTaps((root / "handoff").string());
        if (baselineTaps.empty()) {
            std::fprintf(stderr, "bench_RenderBench: the baseline's handoff found no winning taps\n");
            return 1;
        }
        programs.push_back({o.baselineName,
                            {(root / "bench" / "bench_RenderBench").string(), "--game", "--frames", frames,
                             "--taps", baselineTaps, "--size", size},
                            {}});
    }
    Xvfb display;
    if (!display.Start()) {
        std::fprintf(stderr, "bench_RenderBench: cannot start Xvfb\n");
        return 1;
    }
    std::printf("level 10 taps %s, %d frames a run, %s, Xvfb %s, Mesa llvmpipe\n", taps.c_str(), o.frames,
                size.c_str(), std::getenv("DISPLAY"));
    if (!o.baseline.empty()) std::printf("%s: %s, taps %s\n", o.baselineName.c_str(), o.baseline.c_str(),
                                         baselineTaps.c_str());
    std::printf("\n%-14s %-6s %10s %10s %10s %10s %10s %7s\n", "program", "run", "first ms", "median ms",
                "mean ms", "p99 ms", "peak MiB", "frames");
    // One run of each program per round, so a slow drift in the machine's speed touches them all
    // and not just the last one.
    for (int r = 0; r < o.runs; ++r) {
        for (Program& p : programs) {
            const Measured m = Run(p.argv);
            // One failed run ends the whole benchmark: the rows already printed stay, but no
            // medians or CSV follow.
            if (!m.ok) {
                std::fprintf(stderr, "bench_RenderBench: a run failed (%s)\n", p.name.c_str());
                return 1;
            }
            PrintRow(p.name.c_str(), std::to_string(r + 1), m);
            p.runs.push_back(m);
        }
    }
    auto median = [](const std::vector<Measured>& v, double Measured::*field) {
        std::vector<double> values;
        for (const Measured& m : v)
            values.push_back(m.*field);
        return Median(values);
    };
    for (const Program& p : programs) {
        // Each column gets its own median, so this row need not match any single run. The
        // `front()` below relies on at least one run, which main ensures by raising --runs to 1.
        Measured m;
        m.firstFrameMs = median(p.runs, &Measured::firstFrameMs);
        m.meanMs = median(p.runs, &Measured::meanMs);
        m.medianMs = median(p.runs, &Measured::medianMs);
        m.p99Ms = median(p.runs, &Measured::p99Ms);
        m.peakMiB = median(p.runs, &Measured::peakMiB);
        m.frames = p.runs.front().frames;
        PrintRow(p.name.c_str(), "median", m);
    }
    if (!o.timesFile.empty()) {
        FILE* out = std::fopen(o.timesFile.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "bench_RenderBench: cannot write %s\n", o.timesFile.c_str());
            return 1;
        }
        std::fprintf(out, "program,run,frame,ms\n");
        for (const Program& p : programs)
            for (size_t r = 0; r < p.runs.size(); ++r)
                for (size_t f = 0; f < p.runs[r].frameMs.size(); ++f)
                    std::fprintf(out, "%s,%zu,%zu,%.4f\n", p.name.c_str(), r + 1, f + 1, p.runs[r].frameMs[f]);
        std::fclose(out);
    }
    return 0;
}

} // namespace

// Reads the options for both roles; `--game` anywhere selects the child. An option that lacks its
// value falls through to the unknown-argument branch and exits with 2. --frames is raised to at
// least 2, since Run needs two stamps to form one interval.
int main(int argc, char** argv) {
    Options o;
    bool child = false;
    std::string taps;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--game") == 0)
            child = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && more)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--frames") == 0 && more)
            o.frames = std::max(2, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--taps") == 0 && more)
            taps = argv[++i];
        else if (std::strcmp(argv[i], "--size") == 0 && more) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1) {
                std::fprintf(stderr, "bench_RenderBench: --size wants WxH, got %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--baseline") == 0 && more)
            o.baseline = argv[++i];
        else if (std::strcmp(argv[i], "--baseline-name") == 0 && more)
            o.baselineName = argv[++i];
        else if (std::strcmp(argv[i], "--times") == 0 && more)
            o.timesFile = argv[++i];
        else {
            std::fprintf(stderr, "bench_RenderBench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return child ? PlayAndReport(o.frames, taps, o.width, o.height) : Drive(o);
}
