/*
 * Turns the argument list into a checked CommandLine, or into a one-line error. Parse walks the
 * arguments once, splits off an inline value, and hands each option's text to the small number
 * parsers above it, which report failure by returning false. The first problem ends the parse, so
 * a half-filled result is never returned. Rules that involve more than one option are checked
 * after the loop, which lets options come in any order.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <sstream>

namespace handoff {
namespace {

// Accepts the text only if the whole of it is one decimal number of at least `minimum`. from_chars
// skips no spaces and takes no plus sign, and it reports empty or overflowing text through `ec`;
// the end check rejects "12x", where parsing stops at the x. `out` can be changed even on failure:
// "0" with a minimum of 1 stores 0 and returns false.
bool ParseInt(const std::string& text, int& out, int minimum) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= minimum;
}

// Replaces `out` with the listed frames, in the order given and with duplicates kept. Empty text
// is a valid empty list, so "--taps=" means no taps. "5,,7" fails because the empty middle item is
// not a number.
bool ParseTaps(const std::string& text, std::vector<int>& out) {
    out.clear();
    if (text.empty()) return true;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int frame = 0;
        if (!ParseInt(item, frame, 1)) return false;
        out.push_back(frame);
    }
    // getline yields no last empty item after a closing comma: "5," gives just "5". This check is
    // what rejects such a list.
    return !text.empty() && text.back() != ',';
}

// Splits at the first 'x', so "540x960" gives 540 and 960, while "540x960x2" fails because "960x2"
// is not a number. The width may already be stored when the height fails; the caller drops the
// whole result then.
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width, 16) && ParseInt(text.substr(x + 1), height, 16) && width <= 8192 &&
           height <= 8192;
}

} // namespace

// Plain text kept by hand: the default of 3600 frames quoted here has to follow maxFrames in the
// header, and a new option in Parse needs its own entry.
std::string CommandLine::Usage() {
    return "Usage:\n"
           "  handoff                                   play in a window, from the saved progress\n"
           "  handoff --level N [--save]                play in a window from level N: a practice run that saves\n"
           "                                            nothing, unless --save is given\n"
           "  handoff --headless [--level N] [--taps F1,F2,...] [--frames MAX]\n"
           "                                            play without a window from the saved progress (or level N),\n"
           "                                            tapping at the given frames, until the level is won or lost\n"
           "                                            or MAX frames (default 3600) have run; prints\n"
           "                                            level=N outcome=won|lost|running coins=C frames=F\n"
           "                                            (a win that could not be saved: outcome=won saved=no, exit 1),\n"
           "                                            then the worn skins and the owned ones: ball=ID kit=ID owned=ID,...\n"
           "  handoff --headless --buy SKIN_ID [...]    buys the skin at its shop price before the frames run; the\n"
           "                                            line gains buy=bought|already_owned|not_enough_coins|not_saved\n"
           "                                            before ball= (not_saved: exit 1; an unknown id: exit 2)\n"
           "  handoff --solve N                         the most forgiving win (win=, windows_ms=), the\n"
           "                                            shortest win (fastest=) and a loss (lose=) of template N\n"
           "  handoff --check-levels [--level N]        validate every template (or template N), prove it with\n"
           "                                            the bot and hold a person's win rate to the curve\n"
           "  handoff --screenshot FILE --level N --frame F [--taps ...] [--size WxH] [--press NAME@F ...]\n"
           "          [--no-hud]                        --press taps the centre of the button NAME at frame F;\n"
           "                                            --no-hud draws the scene without the HUD\n"
           "  handoff --analytics-outbox                print the analytics events still in the outbox\n"
           "  handoff --data-dir DIR                    keep the save store, outbox, log and analytics.json\n"
           "                                            in DIR (also HANDOFF_DATA_DIR)\n"
           "  handoff --verbose                         show the log's info lines (start-up notices) on the\n"
           "                                            terminal as well; the log file always has them\n"
           "  handoff --help, --version\n"
           "A run with --level is a practice run: a won level does not save the next level or the coins\n"
           "(add --save to keep them). Options take their value as \"--opt value\" or \"--opt=value\".\n";
}

// `error` is written only on failure, so callers should look at the returned optional and not at
// whether the string is empty.
std::optional<CommandLine> CommandLine::Parse(const std::vector<std::string>& args, std::string& error) {
    CommandLine cl;
    bool modeSet = false;
    // Naming the same mode twice is accepted; naming two different ones is an error. modeSet is
    // needed because Play is the default value and cannot tell "not chosen yet" apart by itself.
    auto setMode = [&](Mode mode, const std::string& flag) {
        if (modeSet && cl.mode != mode) {
            error = flag + " cannot be combined with another mode";
            return false;
        }
        cl.mode = mode;
        modeSet = true;
        return true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        // "--opt=value" is the same as "--opt value".
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // The split is at the first '=', so later ones stay in the value: "--data-dir=a=b" gives
        // "a=b". Short options such as -h are not split.
        if (const size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
        }
        bool valueTaken = false;
        // Fetches the current option's value, from the inline text if there is one, else from the
        // next argument, moving `i` past it so that the loop does not read it as an option. The
        // next argument is taken whatever it looks like: in "--level --save" the value is
        // "--save", which then fails as a number.
        auto value = [&](std::string& out) {
            valueTaken = true;
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            if (!setMode(Mode::Help, arg)) return std::nullopt;
        } else if (arg == "--version") {
            if (!setMode(Mode::Version, arg)) return std::nullopt;
        } else if (arg == "--headless") {
            if (!setMode(Mode::Headless, arg)) return std::nullopt;
        } else if (arg == "--check-levels") {
            if (!setMode(Mode::CheckLevels, arg)) return std::nullopt;
        } else if (arg == "--analytics-outbox") {
            if (!setMode(Mode::AnalyticsOutbox, arg)) return std::nullopt;
        } else if (arg == "--solve") {
            int n = 0;
            // The mode is settled before the value is read, so a mode conflict is reported ahead
            // of a missing value.
            if (!setMode(Mode::Solve, arg) || !value(v)) return std::nullopt;
            if (!ParseInt(v, n, 1)) {
                error = "--solve needs a template number from 1, got '" + v + "'";
                return std::nullopt;
            }
            // The template number shares the field with --level; if both are given, the later one
            // on the command line wins.
            cl.level = n;
        } else if (arg == "--screenshot") {
            if (!setMode(Mode::Screenshot, arg) || !value(cl.screenshotFile)) return std::nullopt;
        } else if (arg == "--level") {
            int n = 0;
            if (!value(v)) return std::nullopt;
            if (!ParseInt(v, n, 1)) {
                error = "--level needs a level number from 1, got '" + v + "'";
                return std::nullopt;
            }
            cl.level = n;
        } else if (arg == "--taps") {
            if (!value(v)) return std::nullopt;
            // ParseTaps clears the list first, so a repeated --taps replaces the earlier frames
            // instead of adding to them.
            if (!ParseTaps(v, cl.taps)) {
                error = "--taps needs frame numbers from 1 separated by commas, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--frames") {
            if (!value(v)) return std::nullopt;
            if (!ParseInt(v, cl.maxFrames, 1)) {
                error = "--frames needs a frame count from 1, got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--frame") {
            int f = 0;
            if (!value(v)) return std::nullopt;
            if (!ParseInt(v, f, 1)) {
                error = "--frame needs a frame number from 1, got '" + v + "'";
                return std::nullopt;
            }
            cl.frame = f;
        } else if (arg == "--size") {
            if (!value(v)) return std::nullopt;
            if (!ParseSize(v, cl.width, cl.height)) {
                error = "--size needs WIDTHxHEIGHT (16 to 8192 each), got '" + v + "'";
                return std::nullopt;
            }
        } else if (arg == "--press") {
            if (!value(v)) return std::nullopt;
            // The last '@' is the separator, so a button name may itself contain one: "a@b@5" is
            // button "a@b" at frame 5. A position of 0 would mean an empty name and is refused.
            const size_t at = v.rfind('@');
            int f = 0;
            if (at == std::string::npos || at == 0 || !ParseInt(v.substr(at + 1), f, 1)) {
                error = "--press needs a button name and a frame from 1 as NAME@F, got '" + v + "'";
                return std::nullopt;
            }
            // Presses add up over repeated options, in command line order.
            cl.presses.push_back({v.substr(0, at), f});
        } else if (arg == "--data-dir") {
            if (!value(cl.dataDir)) return std::nullopt;
            // An empty dataDir is how the rest of the program sees that the option was not given,
            // so "--data-dir=" has to be refused here.
            if (cl.dataDir.empty()) {
                error = "--data-dir needs a directory";
                return std::nullopt;
            }
        } else if (arg == "--no-hud") {
            cl.hud = false;
        } else if (arg == "--buy") {
            if (!value(cl.buySkin)) return std::nullopt;
            // Empty means no purchase, both in the check below and in the headless run, so an
            // empty id cannot be let through as a value.
            if (cl.buySkin.empty()) {
                error = "--buy needs a skin id";
                return std::nullopt;
            }
        } else if (arg == "--save") {
            cl.save = true;
        } else if (arg == "--verbose") {
            cl.verbose = true;
        } else {
            // No value was fetched on this path, so `i` still points at the option and the message
            // can quote it as typed, with any "=value" part.
            error = "unknown option '" + args[i] + "'";
            return std::nullopt;
        }
        // Catches a value given to a plain switch, such as "--save=yes". It comes after the
        // branches because only they show, through valueTaken, whether the option wanted a value.
        if (inlineValue && !valueTaken) {
            error = arg + " takes no value, got '" + args[i] + "'";
            return std::nullopt;
        }
    }
    // Checked only now, since --level and --frame may follow --screenshot.
    if (cl.mode == Mode::Screenshot && (!cl.level || !cl.frame)) {
        error = "--screenshot needs --level N and --frame F";
        return std::nullopt;
    }
    if (!cl.hud && cl.mode != Mode::Screenshot) {
        error = "--no-hud goes with --screenshot only";
        return std::nullopt;
    }
    if (!cl.buySkin.empty() && cl.mode != Mode::Headless) {
        error = "--buy needs --headless";
        return std::nullopt;
    }
    return cl;
}

} // namespace handoff
