#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace engine {

// A scene file read and parsed off the main thread.
struct ParsedScene {
    int buildIndex = -1;
    std::string path;
    std::string file;
    std::string name;
    nlohmann::json objects;
    std::string error; // non-empty when the file was missing or malformed
};

// Reads and parses scene files on worker threads; the world applies them in request order.
class SceneLoader {
public:
    ~SceneLoader();
    // `readAlongside` runs on the same worker once the scene is parsed, before it counts as
    // finished: assets the scene will need (templates, models) go into their caches there.
    using ReadAlongside = std::function<void(const ParsedScene&)>;
    void Begin(int buildIndex, std::string assetPath, ReadAlongside readAlongside = {});
    // The same read and parse on the calling thread, for a load that is applied at once (the
    // caller would only wait for a worker); it still counts as the newest request.
    void ParseNow(int buildIndex, const std::string& assetPath);
    bool Busy() const { return !pending.empty(); }
    // The oldest request once it is parsed (waiting for it when `wait`), else nullptr.
    std::unique_ptr<ParsedScene> TakeFinished(bool wait);

    // The reading and parsing itself (also used directly by tools and tests).
    static std::unique_ptr<ParsedScene> Parse(int buildIndex, const std::string& assetPath);

private:
    std::deque<std::future<std::unique_ptr<ParsedScene>>> pending;
};

} // namespace engine
