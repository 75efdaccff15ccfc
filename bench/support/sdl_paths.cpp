/*
 * Draws frames into a buffer of the program's own and shows them through SDL, either by copying
 * into a window surface or by uploading a streaming texture. The constructor prepares both paths,
 * so one object can measure either. run() repeats frame() on the calling thread and takes the
 * costs just before and after the measured frames.
 */
#include "sdl_paths.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

// One window per path: a window that has a renderer gives no window surface.
struct SdlPaths::Sdl {
  SDL_Window* surface_window = nullptr;
  SDL_Window* texture_window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint8_t> frame;   // the program's own frame, 32-bit, rows back to back
};

bool start_sdl(std::string* error) {
  // The final 0 keeps a driver already set in the environment, such as the x11 one
  // VirtualX::start() sets, which must therefore run first.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  return true;
}

void stop_sdl() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

SdlPaths::SdlPaths(int32_t width, int32_t height)
    : fSdl(new Sdl), fWidth(width), fHeight(height) {
  fSdl->frame.assign(size_t(width) * size_t(height) * 4, 0);
  fSdl->surface_window = SDL_CreateWindow("bench surface", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height, 0);
  fSdl->texture_window = SDL_CreateWindow("bench texture", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height, 0);
  if (fSdl->surface_window != nullptr && fSdl->texture_window != nullptr)
    fSdl->renderer = SDL_CreateRenderer(fSdl->texture_window, -1, 0);
  if (fSdl->renderer != nullptr)
    fSdl->texture = SDL_CreateTexture(fSdl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
  // A texture exists only if both windows and the renderer do, so testing it covers the whole
  // chain. ok() is read from this error text.
  if (fSdl->texture == nullptr || SDL_GetWindowSurface(fSdl->surface_window) == nullptr)
    fError = SDL_GetError();
}

SdlPaths::~SdlPaths() {
  // The texture goes before its renderer, which would free it too, and the renderer before its
  // window.
  if (fSdl->texture) SDL_DestroyTexture(fSdl->texture);
  if (fSdl->renderer) SDL_DestroyRenderer(fSdl->renderer);
  if (fSdl->texture_window) SDL_DestroyWindow(fSdl->texture_window);
  if (fSdl->surface_window) SDL_DestroyWindow(fSdl->surface_window);
  delete fSdl;
}

void SdlPaths::frame(SdlPath path, const Drawing& drawing, uint32_t n) {
  const int32_t stride = fWidth * 4;
  uint8_t* pixels = fSdl->frame.data();
  draw_frame(drawing, pixels, stride, fWidth, fHeight, 4, n);

  if (path == SdlPath::WindowSurface) {
    SDL_Surface* surface = SDL_GetWindowSurface(fSdl->surface_window);
    uint8_t* target = static_cast<uint8_t*>(surface->pixels);
    // Equal pitches mean no padding between rows, so one memcpy moves the frame; otherwise each
    // row is placed at the surface's own pitch.
    if (surface->pitch == stride) {
      std::memcpy(target, pixels, fSdl->frame.size());
    } else {
      copy_rows({pixels, stride, target, surface->pitch, stride, fHeight});
    }
    SDL_UpdateWindowSurface(fSdl->surface_window);
  } else {
    SDL_UpdateTexture(fSdl->texture, nullptr, pixels, stride);
    SDL_RenderCopy(fSdl->renderer, fSdl->texture, nullptr, nullptr);
    SDL_RenderPresent(fSdl->renderer);
  }
}

SdlRun SdlPaths::run(SdlPath path, const Drawing& drawing, double seconds) {
  SdlRun result;
  if (!ok()) return result;
  for (uint32_t i = 0; i < 20; i++) frame(path, drawing, i);
  result.start = Costs::take();
  const int64_t start = now_ns();
  int64_t now = start;
  // The frame that crosses the limit is counted and its time included: at 300 ms a frame, 1 s
  // gives 4 frames in 1.2 s.
  while (now - start < int64_t(seconds * 1e9)) {
    frame(path, drawing, uint32_t(result.frames));
    result.frames++;
    now = now_ns();
  }
  result.end = Costs::take();
  result.seconds = double(now - start) / 1e9;
  return result;
}

}  // namespace bench
