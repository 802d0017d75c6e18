// The baseline for the render benchmark: an SDL2 window with an OpenGL ES 3.0 context of
// the game's size that only clears and swaps, nothing else. RenderBench runs it beside the
// game in the same virtual display; run by hand it prints its own numbers:
//   build/release/bench/bench_EmptyWindow [--frames N] [--size WxH]   (default 540x960)
// With --report each frame's end is printed as "frame NS" (monotonic clock, nanoseconds),
// the first one as "first NS", for RenderBench to read.
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    int frames = 600;
    bool report = false;
    int width = 540, height = 960;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
            (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
            std::fprintf(stderr, "bench_EmptyWindow: --size wants WxH\n");
            return 2;
        }
        if (std::strcmp(argv[i], "--report") == 0) report = true;
    }
    // The same window and context as the game's (engine::SdlWindow).
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bench_EmptyWindow: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("Handoff baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bench_EmptyWindow: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    std::vector<double> times;
    long long last = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const long long start = Now();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.2f, 0.45f, 0.85f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        // The frame counts as drawn once the driver has finished it.
        glFinish();
        last = Now();
        if (report) std::printf("%s %lld\n", frame == 0 ? "first" : "frame", last);
        times.push_back(static_cast<double>(last - start) / 1e6);
    }
    std::fflush(stdout);
    if (!report && !times.empty()) {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0.0;
        for (double t : times)
            sum += t;
        std::printf("frames %zu  mean %.3f ms  p99 %.3f ms\n", times.size(),
                    sum / static_cast<double>(times.size()),
                    sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]);
    }
    (void)last;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
