#pragma once

// Reads the generated glTF files back the way a loader would (tinygltf), and poses them at a time
// of a clip, so the tests can check what the game will see rather than what the generator meant.

#include <tiny_gltf.h>

#include <glm/glm.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace handoff::contenttests {

// The committed assets directory of the source tree.
std::filesystem::path AssetsDir();
// The built generator program.
std::filesystem::path GeneratorBinary();

// Loads a .gltf file; `error` is empty on success.
tinygltf::Model LoadGltf(const std::filesystem::path& file, std::string& error);
// A committed model of assets/Models by name ("Hero"), loaded once per test program; a file that
// did not load fails every test that asks for it.
const tinygltf::Model& CommittedModel(const std::string& name);

// An accessor's float components, `components` per element.
std::vector<float> Floats(const tinygltf::Model& m, int accessor);
int Components(const tinygltf::Model& m, int accessor);
std::vector<uint32_t> Indices(const tinygltf::Model& m, int accessor);

int NodeIndex(const tinygltf::Model& m, const std::string& name);
const tinygltf::Animation* FindClip(const tinygltf::Model& m, const std::string& name);
// The last key time of any sampler of the clip.
float ClipDuration(const tinygltf::Model& m, const tinygltf::Animation& clip);

// Model-space transform of every node at `time` of `clip` (the rest pose when `clip` is null).
std::vector<glm::mat4> Pose(const tinygltf::Model& m, const tinygltf::Animation* clip, float time);
glm::vec3 Position(const std::vector<glm::mat4>& pose, int node);

// Every vertex of every mesh, moved by the pose.
std::vector<glm::vec3> PosedVertices(const tinygltf::Model& m, const std::vector<glm::mat4>& pose);

// Lowest and highest corner of a set of points.
void Bounds(const std::vector<glm::vec3>& points, glm::vec3& lo, glm::vec3& hi);

// The sorted bytes of every regular file under `dir`, keyed by relative path.
std::vector<std::pair<std::string, std::string>> ReadTree(const std::filesystem::path& dir);

// Runs the generator into `dir`; returns its exit status.
int RunGenerator(const std::filesystem::path& dir);

} // namespace handoff::contenttests
