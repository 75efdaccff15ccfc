// The headless scan-out: nothing is shown anywhere. The screen's memory is the truth;
// the server captures and writes screenshots from it directly. What this scan-out keeps
// is what a display would know: the geometry it was attached with and how many frames
// it was handed.
#include "scanout/scanout.h"

namespace fk::scanout {
namespace {

class HeadlessScanout final : public Scanout {
public:
  const char* name() const override { return "headless"; }
  status_t attach(const ScreenGeometry& geometry) override {
    fGeometry = geometry;
    return B_OK;
  }
  void present(const fk::gfx::Surface&) override { ++fPresents; }
  void poll(ServerActions&) override {}
  // Nothing to show: the server need not wake at every retrace for it.
  bool presents_at_retrace() const override { return false; }

private:
  ScreenGeometry fGeometry;
  uint64 fPresents = 0;
};

}  // namespace

std::unique_ptr<Scanout> make_headless_scanout() { return std::make_unique<HeadlessScanout>(); }

}  // namespace fk::scanout
