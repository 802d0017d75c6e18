#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace handoff {

// Reads into their caches, ahead of use, the templates a tree of objects nests (and the ones
// they nest), the models its components name and the animator controllers: what building that
// tree will read. Meant for a worker thread while a scene loads, so that the set-up after the
// scene's loaded notification reads no file. Failures are left to the set-up to report.
void ReadAhead(const nlohmann::json& objects);
void ReadTemplateAhead(std::string_view templatePath);

} // namespace handoff
