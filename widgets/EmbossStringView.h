/// \file
/// EmbossStringView: one line of text with an embossed look.
///
/// A light copy of the text is drawn one pixel right of and one pixel below the text,
/// which is then drawn over it in the view's high colour. The text is aligned left,
/// right or centred, sits on a baseline taken from the view's bottom edge and the font's
/// descent, and is drawn only when the update touches it. Nothing is cached: the font
/// and the text's metrics are read afresh at every Draw and GetPreferredSize.
#pragma once

#include <InterfaceDefs.h>
#include <String.h>
#include <View.h>

/// A view of one embossed line of text. Like any view, used on its window's thread
/// once attached (or, before that, by the thread that built it).
class EmbossStringView : public BView {
public:
  /// Copies `text` (NULL gives an empty text) and aligns left. Draws nothing and does
  /// not size itself: the owner calls ResizeToPreferred() when the view should fit.
  EmbossStringView(const BRect& frame, const char* name, const char* text,
                   uint32 resizingMode, uint32 flags);
  /// Frees the text. Runs when the window or the owner deletes the view.
  virtual ~EmbossStringView();

  /// Draws the embossed text where `update` touches it. Runs on the window's thread.
  virtual void Draw(BRect update);
  /// Height: ascent + descent + 2; width: the font's width of the text.
  virtual void GetPreferredSize(float* width, float* height);
  /// GetPreferredSize() through the virtual table, then ResizeTo().
  virtual void ResizeToPreferred();

  /// The alignment in force: B_ALIGN_LEFT until SetAlignment() changes it.
  ::alignment Alignment() const;
  /// Accepts B_ALIGN_LEFT, B_ALIGN_RIGHT and B_ALIGN_CENTER; anything else is ignored.
  /// Neither redraws nor resizes.
  void SetAlignment(::alignment value);
  /// The text shown; never NULL.
  const char* Text() const;
  /// NULL gives an empty text. Neither redraws nor resizes: the caller invalidates.
  void SetText(const char* text);

private:
  BString text;
  ::alignment alignment;
};
