#pragma once

#include <filesystem>

namespace engine {

// The assets folder a program uses when nobody sets one, the first of:
// - HANDOFF_ASSETS_DIR, when set;
// - the installed assets beside the program (e.g. bin/handoff finds ../share/handoff; the path
//   between the two is fixed when the build is configured), wherever the prefix was moved;
// - an "assets" folder holding config.json in the program's folder or one above it: a build
//   tree links the source tree's assets there, and a source tree holds its own.
// With none found, the installed location, so that the errors name where the assets belong.
std::filesystem::path FindAssetsFolder();

// The path from the program's folder to the installed assets, as configured ("../share/handoff").
std::filesystem::path InstalledAssetsFromProgram();

// The same search from a given program file and environment value; FindAssetsFolder() uses
// /proc/self/exe and the process environment.
std::filesystem::path FindAssetsFolder(const std::filesystem::path& program, const char* assetsDirVariable);

} // namespace engine
