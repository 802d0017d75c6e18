/*
 * Turns scene files into ParsedScene results and queues them as futures in request order. Begin
 * uses a worker where threads are available, while ParseNow works on the calling thread; both
 * append to the same queue, and TakeFinished takes from its front. Missing or malformed files are
 * reported through the result's error text.
 */
#include "platform/core/SceneLoader.h"

#include "platform/core/WorkerThreads.h"
#include "platform/resources/Resources.h"

#include <chrono>

namespace engine {

SceneLoader::~SceneLoader() {
    // Blocks until the queued parses and their read-ahead have ended, so no worker outlives the
    // loader.
    for (auto& f : pending)
        if (f.valid()) f.wait();
}

namespace {

std::unique_ptr<ParsedScene> ParseAndReadAlongside(int buildIndex, const std::string& assetPath,
                                                   const SceneLoader::ReadAlongside& readAlongside) {
    std::unique_ptr<ParsedScene> parsed = SceneLoader::Parse(buildIndex, assetPath);
    // Reading ahead only fills caches: whatever fails here fails again, and is reported, where
    // the asset is used.
    if (readAlongside && parsed->error.empty()) try {
            readAlongside(*parsed);
        } catch (...) {
        }
    return parsed;
}

} // namespace

void SceneLoader::Begin(int buildIndex, std::string assetPath, ReadAlongside readAlongside) {
    if (!WorkerThreads::Available()) {
        // Parsed at once; the world still applies it where it would apply a finished worker's.
        std::promise<std::unique_ptr<ParsedScene>> parsed;
        // The promise is fulfilled before its future is queued, so TakeFinished finds it ready
        // without a special case.
        parsed.set_value(ParseAndReadAlongside(buildIndex, assetPath, readAlongside));
        pending.push_back(parsed.get_future());
        return;
    }
    // The async policy matters: a deferred task would never report ready to the zero-second poll
    // in TakeFinished. The path and callback are moved into the task because it can outlast this
    // call.
    pending.push_back(std::async(std::launch::async,
                                 [buildIndex, path = std::move(assetPath), read = std::move(readAlongside)] {
                                     return ParseAndReadAlongside(buildIndex, path, read);
                                 }));
}

void SceneLoader::ParseNow(int buildIndex, const std::string& assetPath) {
    std::promise<std::unique_ptr<ParsedScene>> parsed;
    // Earlier requests still come out first, so a caller that wants this scene has to take those
    // before it.
    parsed.set_value(Parse(buildIndex, assetPath));
    pending.push_back(parsed.get_future());
}

std::unique_ptr<ParsedScene> SceneLoader::TakeFinished(bool wait) {
    if (pending.empty()) return nullptr;
    auto& front = pending.front();
    // Only the front is polled. If A and then B were requested and B finishes first, nothing is
    // returned until A is ready.
    if (!wait && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
    // get() empties the future, so the entry is removed right after it.
    std::unique_ptr<ParsedScene> parsed = front.get();
    pending.pop_front();
    return parsed;
}

std::unique_ptr<ParsedScene> SceneLoader::Parse(int buildIndex, const std::string& assetPath) {
    auto parsed = std::make_unique<ParsedScene>();
    // Set before anything can fail, so a failed result still tells which request it belongs to.
    parsed->buildIndex = buildIndex;
    parsed->path = assetPath;
    std::string error;
    auto file = Resources::Resolve(assetPath, &error);
    if (!file) {
        parsed->error = "Scene load failed: " + error;
        return parsed;
    }
    parsed->file = file->string();
    std::optional<std::string> text = Resources::LoadText(assetPath, &error);
    if (!text) {
        parsed->error = "Scene load failed: " + error;
        return parsed;
    }
    try {
        nlohmann::json doc = nlohmann::json::parse(*text);
        if (!doc.is_object()) {
            parsed->error = "Scene load failed: " + parsed->file + ": expected an object at the top level";
            return parsed;
        }
        // Checked before the required fields, so a misspelled 'object' is reported by that name
        // rather than as a missing 'objects'.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "name" && it.key() != "objects") {
                parsed->error = "Scene load failed: " + parsed->file + ": unknown key '" + it.key() + "'";
                return parsed;
            }
        auto name = doc.find("name");
        if (name == doc.end() || !name->is_string()) {
            parsed->error = "Scene load failed: " + parsed->file + ": field 'name': expected a text";
            return parsed;
        }
        parsed->name = name->get<std::string>();
        auto objects = doc.find("objects");
        if (objects == doc.end() || !objects->is_array()) {
            parsed->error = "Scene load failed: " + parsed->file + ": field 'objects': expected an array";
            return parsed;
        }
        // Moved rather than copied, as the document is discarded on return. The array's elements
        // have not been checked at this point.
        parsed->objects = std::move(*objects);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, and out_of_range for a number no double can hold (1e999).
        parsed->error = "Scene load failed: " + parsed->file + ": " + e.what();
    }
    return parsed;
}

} // namespace engine
