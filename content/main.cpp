// handoff_content: generates the game's default models and animator controllers, and previews
// models as PNG images. See content/README.md.

#include "Generator.h"
#include "Icon.h"
#include "Preview.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The argument counts and their order here have to match the tests in main.
const char* kUsage =
    "usage:\n"
    "  handoff_content --out ASSETS_DIR\n"
    "      write Models/*.gltf|.bin and Animators/*.controller.json under ASSETS_DIR\n"
    "  handoff_content --preview OUT.png MODEL.gltf [CLIP [T1,T2,...]]\n"
    "      draw MODEL posed at the given times (seconds) of CLIP: front, side and three-quarter views,\n"
    "      one column per time; without CLIP the rest pose\n"
    "  handoff_content --icons OUT_DIR BALL.gltf\n"
    "      draw the game's icon from the ball model as OUT_DIR/SIZE.png, 512 down to 16 pixels\n";

// Splits at commas: "0,0.5,1" gives three times and an empty string none. std::stof throws on an
// item that isn't a number, such as the empty one in "1,,2", and main's handler turns that into
// exit code 1.
std::vector<float> ParseTimes(const std::string& list) {
    std::vector<float> times;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        times.push_back(std::stof(item));
    return times;
}

} // namespace

// Exits with 0 on success, 1 when the work fails and 2 when the arguments match no mode. The count
// is part of each match, so a known option with too few or too many arguments also ends at the
// usage text.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--out") {
            // No error is returned here, so a failure can only show up as an exception.
            for (const auto& path : content::GenerateAll(args[1]))
                std::cout << path.string() << '\n';
            return 0;
        }
        if (args.size() >= 3 && args.size() <= 5 && args[0] == "--preview") {
            content::PreviewRequest request;
            request.output = args[1];
            request.model = args[2];
            // Times come after the clip, so they can't be given without one.
            if (args.size() >= 4) request.clip = args[3];
            if (args.size() == 5) request.times = ParseTimes(args[4]);
            std::string error = content::RenderPreview(request);
            if (!error.empty()) {
                std::cerr << error << '\n';
                return 1;
            }
            return 0;
        }
        if (args.size() == 3 && args[0] == "--icons") {
            // The model goes first here, the reverse of the command line's order.
            std::string error = content::RenderIcons(args[2], args[1]);
            if (!error.empty()) {
                std::cerr << error << '\n';
                return 1;
            }
            return 0;
        }
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            // Requested help goes to stdout with success; the fallback below uses stderr.
            std::cout << kUsage;
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "handoff_content: " << e.what() << '\n';
        return 1;
    }
    std::cerr << kUsage;
    return 2;
}
