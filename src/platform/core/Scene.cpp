/*
 * Looks a root up by address, not by name; -1 means it is not among this scene's roots.
 */
#include "platform/core/Scene.h"

#include <algorithm>

namespace engine {

int Scene::RootIndex(const GameObject& object) const {
    auto it = std::find(roots.begin(), roots.end(), &object);
    return it == roots.end() ? -1 : static_cast<int>(it - roots.begin());
}

} // namespace engine
