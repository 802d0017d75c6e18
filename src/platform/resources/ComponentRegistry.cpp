/*
 * Maps type names to factories in one shared table, which registration fills and lookups read.
 */
#include "platform/resources/ComponentRegistry.h"

#include "platform/core/Component.h"

namespace engine {
namespace {
// Built on first use, so static initialisers in other source files can register whatever order
// they run in.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
    return factories;
}
} // namespace

// A repeated name replaces the earlier factory; the constant true lets a static initialiser make
// the call.
bool ComponentRegistry::Register(const std::string& typeName, Factory factory) {
    Factories()[typeName] = std::move(factory);
    return true;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    auto it = Factories().find(typeName);
    if (it == Factories().end()) return nullptr;
    return it->second();
}

bool ComponentRegistry::IsKnown(std::string_view typeName) { return Factories().find(typeName) != Factories().end(); }

std::vector<std::string> ComponentRegistry::KnownTypes() {
    std::vector<std::string> names;
    for (auto& [name, factory] : Factories()) names.push_back(name);
    return names;
}

} // namespace engine
