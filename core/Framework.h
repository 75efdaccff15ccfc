/// \file
/// The contract between a client that renders frames and the framework that shows them.
///
/// The client constructs one framework window from a FrameworkParams, tests the status
/// and message the constructor reports, shows the window and runs one drawing thread,
/// named "an_amazing_drawing_thread", that repeats:
///
///     Framework::Buffer buffer;
///     while (framework->frame_open(buffer) == B_OK) {
///       draw(buffer);             // at most buffer.height rows of buffer.width pixels
///       framework->frame_close();
///     }
///
/// frame_open() blocks until a frame may be filled; it fails once the window has agreed
/// to quit, and the thread then ends: the window waits for it before any part of the
/// window is destroyed. frame_close() hands the frame over and returns at once.
#pragma once

#include <GraphicsDefs.h>
#include <OS.h>
#include <Point.h>

/// What the client asks for: filled by the client before it constructs a framework.
struct FrameworkParams {
  uint32 buffer_count;  ///< slots in the ring (ignored by the null framework)
  color_space space;    ///< pixel format the client draws in (the direct frameworks use the screen's)
  BPoint corner;        ///< the frame's last pixel: the frame is BRect(B_ORIGIN, corner)
};

/// One slot of a ring, used by the frameworks only. Creating an array of them leaves
/// every data NULL and every lock -1; each framework's creation loop gives `pending` its
/// first value.
struct RingEntry {
  void* data = NULL;   ///< the slot's pixels (or, in the bitmap framework, its BBitmap)
  sem_id lock = -1;    ///< acquired by the client to fill the slot, released by the presenter
  bool pending;        ///< the lock owes one release, given when output is possible again
};

/// The two calls every framework window offers the client's drawing thread.
class Framework {
public:
  /// The description of one frame, valid from a successful frame_open() to the matching
  /// frame_close(); read by the client's drawing thread.
  struct Buffer {
    int32 height;         ///< rows
    int32 width;          ///< pixels per row
    color_space space;    ///< pixel format of this frame
    int32 bytes_per_row;  ///< from the start of one row to the start of the next
    void* bits;           ///< first byte of the first row
  };

  /// Blocks until a frame may be filled and describes it in `buffer`; B_OK, or an error:
  /// B_BAD_SEM_ID once the window has agreed to quit, B_NOT_ALLOWED at once from inside
  /// a frame listener's FrameDone(). Called only by the client's drawing thread.
  virtual status_t frame_open(Buffer& buffer) = 0;
  /// Hands the frame opened last over to be shown and returns at once. Called only by
  /// the client's drawing thread, once after each successful frame_open().
  virtual void frame_close() = 0;

protected:
  /// Not virtual on purpose: a framework is destroyed through its own class or its
  /// platform window, never through a Framework pointer.
  ~Framework() = default;
};

/// The 'FLIP' message: a frame is ready for the presenter. It carries no fields. Sent by
/// frame_close() on the client's drawing thread; the presenter handles it on its own
/// thread.
inline constexpr uint32 FRAMEWORK_FLIP = 0x464C4950;  // 'FLIP'

/// The name the client's drawing thread must bear; framework destructors wait for it.
inline constexpr const char* FRAMEWORK_DRAWING_THREAD_NAME = "an_amazing_drawing_thread";
