#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;

// Component types by the name that scene and template files use.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static bool Register(const std::string& typeName, Factory factory);
    template <class T>
    static bool Register() {
        return Register(T::kTypeName, [] { return std::unique_ptr<Component>(new T()); });
    }
    // A new, unattached component, or nullptr when the type is unknown.
    static std::unique_ptr<Component> Create(std::string_view typeName);
    static bool IsKnown(std::string_view typeName);
    static std::vector<std::string> KnownTypes();
};

// Registers a component type at start-up; place it once in the type's source file.
#define ENGINE_REGISTER_COMPONENT(Type) \
    static const bool Type##_registered_ = ::engine::ComponentRegistry::Register<Type>()

} // namespace engine
