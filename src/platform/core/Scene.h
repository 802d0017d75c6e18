#pragma once

#include <string>
#include <vector>

namespace engine {

class GameObject;

// One loaded scene: its name, its build index and its root objects in order.
class Scene {
public:
    const std::string& Name() const { return name; }
    // -1 for scenes that are not in the build list (the survivors' scene, scenes made by code).
    int BuildIndex() const { return buildIndex; }
    const std::vector<GameObject*>& RootObjects() const { return roots; }
    int RootIndex(const GameObject& object) const;

private:
    friend class World;
    Scene(std::string name, int buildIndex) : name(std::move(name)), buildIndex(buildIndex) {}
    std::string name;
    int buildIndex;
    std::vector<GameObject*> roots;
};

} // namespace engine
