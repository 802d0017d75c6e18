#pragma once

#include <array>
#include <string>

namespace render_testing {

// Clicks into another process's window on the virtual display the way a mouse does: the X
// server's test extension moves the pointer and presses the button, so the click goes through
// the server, SDL's event handling and the game's input like a player's.
class XPointer {
public:
    XPointer();
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // Waits (up to `seconds`) for a mapped top-level window titled `title`; false if none came.
    bool FindWindow(const std::string& title, double seconds);
    int Width() const { return width; }
    int Height() const { return height; }
    // A left click at (x, y) in window pixels from the window's top-left corner.
    void ClickAt(int x, int y);
    // Gives the keyboard focus to the window, as a click on its title bar would.
    void FocusWindow();
    // Takes the focus away to another window of the display's own (made and shown on first
    // use), as switching to another program does; false if that window could not be shown.
    bool FocusElsewhere();
    // The colour the window shows at (x, y), as 0..255 red, green and blue; all -1 when it
    // cannot be read.
    std::array<int, 3> ColourAt(int x, int y);

private:
    void* display = nullptr; // Display*
    unsigned long window = 0;
    unsigned long elsewhere = 0;
    int width = 0, height = 0;
};

} // namespace render_testing
