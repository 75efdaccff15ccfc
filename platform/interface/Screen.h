// BScreen: the screen a window is on (there is one).
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;

class BScreen {
public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  explicit BScreen(BWindow* window);
  ~BScreen();

  bool IsValid() const;
  status_t SetToNext();
  screen_id ID() const;

  BRect Frame() const;             // (0, 0, width - 1, height - 1) of the current mode
  color_space ColorSpace() const;
  // Blocks until the next vertical retrace and returns B_OK, or returns an error at once
  // when retrace waits are unavailable.
  status_t WaitForRetrace();
  status_t WaitForRetrace(bigtime_t timeout);

  // Sets the desktop's mode (width x height in `space`). Windows are notified.
  status_t SetMode(int32 width, int32 height, color_space space);
  uint8 IndexForColor(rgb_color color) const;
  rgb_color ColorForIndex(uint8 index) const;

private:
  screen_id fID;
};
