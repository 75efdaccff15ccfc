/// \file
/// FlipView: the presenter of the bitmap framework.
///
/// The view owns a ring of off-screen bitmaps, one per slot, each guarded by the slot's
/// lock. The client fills a slot's bitmap; each 'FLIP' message then moves the view to
/// the next slot, redraws the view from that bitmap at once on the window's thread and
/// releases the slot. While the window is minimized the view draws nothing and keeps the
/// slots it is handed; restoring the window releases them all. Every slot starts
/// pending, so the client waits until the window is first activated.
///
/// MessageReceived, Draw and WindowActivated run on the window's thread with the window
/// locked; they alone touch shown_index, minimized and the pending flags.
#pragma once

#include <View.h>

#include "Framework.h"

class FrmBmpWindow;

/// The view that presents FrmBmpWindow's ring; created and owned by that window, never
/// by a client.
class FlipView : public BView {
public:
  /// Builds the ring of `params.buffer_count` bitmaps in `params.space`; on failure
  /// stores an error in `status` and its text in `message`, and does nothing when
  /// `status` already holds one. Called by FrmBmpWindow's constructor, on its thread.
  FlipView(FrameworkParams& params, long& status, const char*& message);
  /// Deletes the slot locks, the bitmaps and the ring. Runs inside FrmBmpWindow's
  /// destructor, when the window destroys its views.
  virtual ~FlipView();

  /// 'FLIP' shows the next slot; every other message goes to BView. Runs on the
  /// window's thread.
  virtual void MessageReceived(BMessage* message);
  /// Draws the shown slot's bitmap under the update rectangle. Runs on the window's
  /// thread.
  virtual void Draw(BRect update);
  /// Tracks the minimized state; restoring releases every pending slot. Runs on the
  /// window's thread.
  virtual void WindowActivated(bool active);

  /// Deletes every slot lock and sets it to -1, so a waiting client wakes with an error.
  /// Called by FrmBmpWindow's destructor, before it waits for the drawing thread.
  void DestroyRingLocks();

private:
  friend class FrmBmpWindow;      // waits on and describes the slots itself
  friend struct FrameworkProbe;   // tests read the members through it

  // A view whose construction failed has no ring or a slot without a bitmap; it then
  // presents nothing. The ring is filled in index order, so the last slot tells.
  bool RingComplete() const;

  RingEntry* ring;
  int32 ring_count;
  int32 shown_index;
  bool minimized;
};
