// SDL2's two ways of showing a frame the program drew itself, on SDL's dummy video
// driver (headless), measured with the client loops of bench_support:
//
//   window surface      draw into the program's own frame, SDL_GetWindowSurface, memcpy
//                       into the surface, SDL_UpdateWindowSurface
//   streaming texture   draw into the program's own frame, SDL_UpdateTexture,
//                       SDL_RenderCopy, SDL_RenderPresent
//
// Everything runs on the calling thread, which is the client's own thread in SDL.
#pragma once

#include <cstdint>
#include <string>

#include "bench_support.h"

namespace bench {

enum class SdlPath { WindowSurface, StreamingTexture };

struct SdlRun {
  int64_t frames = 0;
  double seconds = 0;
  Costs start, end;
  double fps() const { return seconds > 0 ? double(frames) / seconds : 0; }
};

// Windows of `width` x `height` on the dummy driver for both paths (a 32-bit streaming
// texture for the second). start_sdl() must have succeeded.
class SdlPaths {
public:
  SdlPaths(int32_t width, int32_t height);
  ~SdlPaths();
  SdlPaths(const SdlPaths&) = delete;
  SdlPaths& operator=(const SdlPaths&) = delete;

  bool ok() const { return fError.empty(); }
  const std::string& error() const { return fError; }

  // Frames for about `seconds`, after a few to warm up.
  SdlRun run(SdlPath path, const Drawing& drawing, double seconds);

private:
  void frame(SdlPath path, const Drawing& drawing, uint32_t n);

  struct Sdl;
  Sdl* fSdl;
  int32_t fWidth, fHeight;
  std::string fError;
};

// SDL_Init with the dummy video driver (unless SDL_VIDEODRIVER names another); false with
// `error` set when SDL cannot start.
bool start_sdl(std::string* error);
void stop_sdl();

}  // namespace bench
