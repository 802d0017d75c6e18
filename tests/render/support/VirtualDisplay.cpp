#include "render/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace render_testing {

namespace {

struct Server {
    pid_t pid = -1;
    bool tried = false;
    bool ok = false;
    std::string reason;

    ~Server() { Stop(); }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

Server& TheServer() {
    static Server server;
    return server;
}

std::string FindXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

bool Start(Server& server) {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        server.reason = "Xvfb is not installed (apt-get install xvfb), so the render tests cannot draw";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        server.reason = "cannot make a pipe for Xvfb";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        server.reason = "cannot fork Xvfb";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // The server reports the display it chose on this descriptor once it accepts clients.
        const std::string fd = std::to_string(fds[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x2400x24", "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    server.pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (true) {
        if (poll(&p, 1, 20000) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        server.reason = "Xvfb did not start";
        server.Stop();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // SDL must talk to the X server, never to a dummy or a Wayland driver left in the
    // environment.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

} // namespace

bool VirtualDisplay::Ensure() {
    Server& server = TheServer();
    if (!server.tried) {
        server.tried = true;
        server.ok = Start(server);
    }
    return server.ok;
}

const std::string& VirtualDisplay::Reason() {
    return TheServer().reason;
}

} // namespace render_testing

// The render tests run without the leak checker (ASan's other checks stay on): Mesa's
// software rasteriser, its JIT, SDL's D-Bus connection and the X client libraries keep
// allocations until the process ends, without symbols a suppression could name. Our own
// code's leaks are caught by the other test programs, which run the same engine headless.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
