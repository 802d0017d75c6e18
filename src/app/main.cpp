#include "platform/Log.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("handoff %s\n", HANDOFF_VERSION);
            return 0;
        }
    }
    engine::Log::Write("handoff: the command line is not wired yet");
    return 0;
}
