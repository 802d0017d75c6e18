/*
 * Builds message text from linked parts by recursing to the outermost one first, then appending on
 * the way back.
 */
#include "platform/resources/ContentPlace.h"

namespace engine {

std::string ContentPlace::Text() const {
    std::string out;
    AppendTo(out);
    return out;
}

void ContentPlace::AppendTo(std::string& out) const {
    if (outer) outer->AppendTo(out);
    out += label;
    if (objectPath && !objectPath->TextEmpty())
        out += objectPath->Text();
    else
        out += text;
    // Index 0 prints "[0]"; the default -1 prints nothing.
    if (index >= 0) out += "[" + std::to_string(index) + "]";
    out += close;
}

bool ObjectPath::TextEmpty() const {
    for (const ObjectPath* p = this; p->parent; p = p->parent)
        if (!p->name.empty()) return false;
    return true;
}

std::string ObjectPath::Text() const {
    std::string out;
    AppendTo(out);
    return out;
}

void ObjectPath::AppendTo(std::string& out) const {
    if (!parent) return;
    parent->AppendTo(out);
    // The root adds nothing, so the first name gets no slash: "Heroes", then "Heroes/Hero1".
    if (!out.empty()) out += '/';
    out += name;
}

} // namespace engine
