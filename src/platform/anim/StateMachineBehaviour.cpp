/*
 * Keeps one process-wide map from type name to factory, through which behaviours are created by
 * name; an unknown name gives nullptr, and KnownTypes lists names in sorted order.
 */
#include "platform/anim/StateMachineBehaviour.h"

#include <map>

namespace engine {
namespace {

// Built on the first call, so Register also works from another file's static initialisers.
std::map<std::string, StateBehaviourRegistry::Factory, std::less<>>& Factories() {
    static std::map<std::string, StateBehaviourRegistry::Factory, std::less<>> factories;
    return factories;
}

} // namespace

bool StateBehaviourRegistry::Register(const std::string& typeName, Factory factory) {
    // Registering a name again replaces its earlier factory.
    Factories()[typeName] = std::move(factory);
    return true;
}

std::shared_ptr<StateMachineBehaviour> StateBehaviourRegistry::Create(std::string_view typeName) {
    auto it = Factories().find(typeName);
    return it == Factories().end() ? nullptr : it->second();
}

bool StateBehaviourRegistry::IsKnown(std::string_view typeName) {
    return Factories().count(typeName) > 0;
}

std::vector<std::string> StateBehaviourRegistry::KnownTypes() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : Factories())
        names.push_back(name);
    return names;
}

} // namespace engine
