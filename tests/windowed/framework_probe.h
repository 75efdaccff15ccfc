// Read access to the windowed frameworks' members, for tests (the classes name this
// struct as a friend). Reads of members that the window's thread changes are made with
// the window locked by the caller.
#pragma once

#include "FlipView.h"
#include "FrmBmpWindow.h"
#include "FrmNullWindow.h"

struct FrameworkProbe {
  // FrmNullWindow
  static sem_id drawing_lock(const FrmNullWindow& w) { return w.drawing_lock; }
  static int32 width(const FrmNullWindow& w) { return w.width; }
  static int32 height(const FrmNullWindow& w) { return w.height; }
  static int32 bytes_per_row(const FrmNullWindow& w) { return w.bytes_per_row; }
  static void* bits(const FrmNullWindow& w) { return w.bits; }
  static color_space space(const FrmNullWindow& w) { return w.space; }

  // FrmBmpWindow
  static FlipView* flip_view(const FrmBmpWindow& w) { return w.flip_view; }
  static uint32 write_index(const FrmBmpWindow& w) { return w.write_index; }

  // FlipView
  static RingEntry* ring(const FlipView& v) { return v.ring; }
  static int32 ring_count(const FlipView& v) { return v.ring_count; }
  static int32 shown_index(const FlipView& v) { return v.shown_index; }
  static bool minimized(const FlipView& v) { return v.minimized; }
};
