#include "Controllers.h"

#include "Character.h"

#include <fstream>
#include <stdexcept>

namespace content {

namespace {

using Json = nlohmann::ordered_json;

// Cross-fade into each state, in seconds. A throw and a catch cut in almost at once so the ball
// leaves and arrives on time; idles settle in slowly.
double FadeInto(const std::string& state) {
    if (state == "Throw" || state == "Catch") return 0.08;
    if (state == "Run" || state == "RunBall" || state == "Sidestep") return 0.15;
    return 0.25;
}

bool Loops(const std::string& state) {
    return state != "Throw" && state != "Catch";
}

} // namespace

Json AthleteController(const std::string& modelName) {
    Json c;
    c["model"] = "Models/" + modelName + ".gltf";
    Json parameters = Json::array();
    Json states = Json::array();
    Json transitions = Json::array();
    for (const std::string& kind : CharacterClipNames()) {
        parameters.push_back({{"name", kind}, {"type", "trigger"}});
        // Every state snaps the model back onto its root when entered, so drift from root
        // motion (the sidestep travels) never carries into the next clip.
        states.push_back({{"name", kind},
                          {"clip", kind},
                          {"speed", 1.0},
                          {"loop", Loops(kind)},
                          {"behaviours", Json::array({{{"type", "AnimationOffsetResolver"}}})}});
        transitions.push_back(
            {{"from", "Any"}, {"to", kind}, {"trigger", kind}, {"duration", FadeInto(kind)}});
    }
    // After a pass the thrower stands ready again; nothing else asks it to.
    transitions.push_back({{"from", "Throw"}, {"to", "Idle1"}, {"exitTime", 1.0}, {"duration", 0.2}});
    c["parameters"] = parameters;
    c["defaultState"] = "Idle1";
    c["states"] = states;
    c["transitions"] = transitions;
    return c;
}

Json SingleClipController(const std::string& modelName, const std::string& clip, bool loop) {
    Json c;
    c["model"] = "Models/" + modelName + ".gltf";
    c["parameters"] = Json::array();
    c["defaultState"] = clip;
    c["states"] = Json::array(
        {{{"name", clip}, {"clip", clip}, {"speed", 1.0}, {"loop", loop}, {"behaviours", Json::array()}}});
    c["transitions"] = Json::array();
    return c;
}

void WriteController(const Json& controller, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << controller.dump(2) << '\n';
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace content
