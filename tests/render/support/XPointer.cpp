#include "render/support/XPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace render_testing {
namespace {

Display* Dpy(void* display) {
    return static_cast<Display*>(display);
}

// The game's window is looked for among the root's children while SDL is still making and
// dropping windows of its own: one can vanish between the listing and the question about it.
// Xlib's own handler ends the whole test process on that BadWindow; here a failed request
// only fails the call that made it (XFetchName and XGetWindowAttributes then return 0).
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

XPointer::XPointer() : display(XOpenDisplay(nullptr)) {
    XSetErrorHandler(IgnoreXError);
}

XPointer::~XPointer() {
    if (!display) return;
    if (elsewhere) XDestroyWindow(Dpy(display), elsewhere);
    XCloseDisplay(Dpy(display));
}

void XPointer::FocusWindow() {
    if (!display || !window) return;
    XSetInputFocus(Dpy(display), window, RevertToParent, CurrentTime);
    XSync(Dpy(display), False);
}

bool XPointer::FocusElsewhere() {
    if (!display) return false;
    if (!elsewhere) {
        Display* d = Dpy(display);
        elsewhere = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
        XStoreName(d, elsewhere, "Another program");
        XMapRaised(d, elsewhere);
        XSync(d, False);
    }
    // Only a viewable window can take the focus.
    for (int i = 0; i < 100; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(Dpy(display), elsewhere, &attributes) && attributes.map_state == IsViewable) {
            XSetInputFocus(Dpy(display), elsewhere, RevertToParent, CurrentTime);
            XSync(Dpy(display), False);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool XPointer::FindWindow(const std::string& title, double seconds) {
    if (!display) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = DefaultRootWindow(Dpy(display)), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(Dpy(display), root, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !window; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(Dpy(display), children[i], &name) && name) {
                    if (title == name && XGetWindowAttributes(Dpy(display), children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        window = children[i];
                        width = attributes.width;
                        height = attributes.height;
                    }
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void XPointer::ClickAt(int x, int y) {
    if (!display || !window) return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy(display), window, DefaultRootWindow(Dpy(display)), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(Dpy(display), -1, rootX, rootY, CurrentTime);
    XSync(Dpy(display), False);
    // A held button, as a finger's press lasts a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(Dpy(display), 1, True, CurrentTime);
    XSync(Dpy(display), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(Dpy(display), 1, False, CurrentTime);
    XSync(Dpy(display), False);
}

std::array<int, 3> XPointer::ColourAt(int x, int y) {
    std::array<int, 3> rgb{-1, -1, -1};
    if (!display || !window) return rgb;
    XImage* image = XGetImage(Dpy(display), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return rgb;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // The virtual display is 24-bit TrueColor: 8 bits a channel, red highest.
    rgb = {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)};
    XDestroyImage(image);
    return rgb;
}

} // namespace render_testing
