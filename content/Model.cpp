#include "Model.h"

#include <stdexcept>

namespace content {

int Model::AddNode(const std::string& nodeName, int parent, glm::vec3 translation, Mesh mesh) {
    if (Find(nodeName) >= 0) throw std::logic_error("duplicate node name " + nodeName);
    Node node;
    node.name = nodeName;
    node.parent = parent;
    node.translation = translation;
    node.mesh = std::move(mesh);
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size()) - 1;
}

int Model::Find(const std::string& nodeName) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == nodeName) return static_cast<int>(i);
    return -1;
}

} // namespace content
