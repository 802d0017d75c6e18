#pragma once

#include <string>
#include <string_view>

namespace engine {

// The path of an object inside its file ("Heroes/Hero1"), as a chain of names that live on the
// stack while the tree is built; joined only for a message. The root's own path is empty.
class ObjectPath {
public:
    ObjectPath() = default;
    ObjectPath(const ObjectPath& parent, std::string_view name) : parent(&parent), name(name) {}

    // Whether the text is empty: the root's path, or one of names that are all empty.
    bool TextEmpty() const;
    std::string Text() const;

private:
    void AppendTo(std::string& out) const;

    const ObjectPath* parent = nullptr;
    std::string_view name;
};

// Where in a content file a value stands, for the message of a ContentError: a chain of parts
// that live on the stack while the file is read ("Levels/1.json", ": object 'Heroes/Hero1'",
// ": component HeroBehaviour", ": transform"), joined into text only when an error is
// raised, so that reading a good file builds no message text. Every part refers to its outer
// part and to text it does not own: both must outlive it.
class ContentPlace {
public:
    // The file itself.
    explicit ContentPlace(std::string_view file) : text(file) {}
    // `outer`, then `label`, `text`, "[index]" when `index` is not negative, and `close`.
    ContentPlace(const ContentPlace& outer, const char* label, std::string_view text = {}, int index = -1,
                 const char* close = "")
        : outer(&outer), label(label), text(text), index(index), close(close) {}

    // `file`, then ": object 'PATH'" where PATH is the text of `path`, or `rootName` when that is
    // empty (the file's root).
    ContentPlace(const ContentPlace& file, const ObjectPath& path, std::string_view rootName)
        : outer(&file), label(": object '"), text(rootName), close("'"), objectPath(&path) {}
    std::string Text() const;

private:
    void AppendTo(std::string& out) const;

    const ContentPlace* outer = nullptr;
    const char* label = "";
    std::string_view text;
    int index = -1;
    const char* close = "";
    const ObjectPath* objectPath = nullptr;
};

} // namespace engine
