#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

// A parsed template (a prefab or a level): an object tree in JSON, checked when it is
// instantiated. `path` is the asset path it was loaded by ("Levels/1"), `file` the file.
struct Template {
    std::string path;
    std::string file;
    nlohmann::json root;
};

} // namespace engine
