// The direct frameworks: the clipped copy alone, and a whole frame (frame_open,
// frame_close, the copy to the screen and the slot's return) through each framework on
// the headless display.
#include <benchmark/benchmark.h>

#include <Application.h>
#include <AppDefs.h>
#include <DisplayControl.h>
#include <FrmDirectWindow.h>
#include <FrmDirectWindowLC.h>
#include <OS.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "../direct/private/ClippedCopy.h"

namespace {

// A 640 x 480 frame of 32-bit pixels copied to a 1024 x 768 screen through `rects`
// horizontal bands that together cover it.
void BM_ClippedCopy(benchmark::State& state) {
  const int32 width = 640, height = 480, bands = int32(state.range(0));
  std::vector<uint8> slot(size_t(width) * height * 4, 0x5A);
  std::vector<uint8> screen(size_t(1024) * 768 * 4);
  std::vector<clipping_rect> clips;
  for (int32 b = 0; b < bands; b++)
    clips.push_back({100, 50 + b * height / bands, 100 + width - 1, 50 + (b + 1) * height / bands - 1});
  const DirectCopy copy = {screen.data(), 1024 * 4, slot.data(), uint32(width) * 4, 4,
                           100, 50, width, height};
  for (auto _ : state) {
    copy_visible_rects(copy, clips.data(), uint32(clips.size()));
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_ClippedCopy)->Arg(1)->Arg(16)->Arg(480);

int32 run_application(void* app) {
  static_cast<BApplication*>(app)->Run();
  return 0;
}

// One frame per iteration through a shown framework window of 640 x 480 with a ring of
// two slots; the benchmark's thread is the client.
template <class F>
void BM_DirectFrame(benchmark::State& state) {
  BApplication* app = new BApplication("application/x-vnd.framekit-bench");
  const thread_id app_thread = spawn_thread(run_application, "bench_application", B_NORMAL_PRIORITY, app);
  resume_thread(app_thread);

  FrameworkParams params;
  params.buffer_count = 2;
  params.space = B_RGB32;
  params.corner = BPoint(639, 479);
  long status = 0;
  const char* message = "";
  F* window = new F(params, status, message);
  if (status != 0) {
    state.SkipWithError(message);
  } else {
    window->Show();
    Framework::Buffer buffer;
    for (auto _ : state) {
      if (window->frame_open(buffer) != B_OK) {
        state.SkipWithError("frame_open failed");
        break;
      }
      window->frame_close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
  }
  if (window->Lock()) window->Quit();
  be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  status_t exit_value;
  wait_for_thread(app_thread, &exit_value);
  delete app;
}
BENCHMARK_TEMPLATE(BM_DirectFrame, FrmDirectWindow)->UseRealTime();
BENCHMARK_TEMPLATE(BM_DirectFrame, FrmDirectWindowLC)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
