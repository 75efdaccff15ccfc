/// \file
/// BScreen: the screen a window is on (there is one).
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;

/// A handle on the screen; every call asks the display server, so any thread may use its
/// own BScreen.
class BScreen {
public:
  /// The screen `id`; IsValid() is false for any but the main one.
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  /// The screen `window` is on: the main one.
  explicit BScreen(BWindow* window);
  ~BScreen();   ///< releases nothing: the handle holds no resources

  bool IsValid() const;  ///< whether the handle names the main screen
  status_t SetToNext();  ///< B_ERROR: there is no other screen
  screen_id ID() const;  ///< the screen the handle names

  BRect Frame() const;             ///< (0, 0, width - 1, height - 1) of the current mode
  color_space ColorSpace() const;  ///< the colour space of the current mode
  /// Blocks until the next vertical retrace and returns B_OK, or returns an error at once
  /// when retrace waits are unavailable.
  status_t WaitForRetrace();
  /// As WaitForRetrace(), giving up after `timeout` microseconds (a negative one: at once).
  status_t WaitForRetrace(bigtime_t timeout);

  /// Sets the desktop's mode (width x height in `space`). Windows are notified.
  status_t SetMode(int32 width, int32 height, color_space space);
  /// The index of the screen palette's entry nearest `color`.
  uint8 IndexForColor(rgb_color color) const;
  /// The colour of the screen palette's entry `index`.
  rgb_color ColorForIndex(uint8 index) const;

private:
  screen_id fID;
};
