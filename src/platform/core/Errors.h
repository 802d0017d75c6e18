#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A broken game precondition: thrown without a message of its own.
class PlainError : public std::exception {
public:
    const char* what() const noexcept override { return "Exception of type 'PlainError' was thrown."; }
};

// Use of a reference whose target has been destroyed (or was never set).
class MissingReferenceError : public std::logic_error {
public:
    explicit MissingReferenceError(const std::string& what) : std::logic_error(what) {}
};

// Bad content: a scene, a template, a model or a text resource that breaks its format.
// The message names the file, the object path, the field and what was expected.
class ContentError : public std::runtime_error {
public:
    explicit ContentError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace engine
