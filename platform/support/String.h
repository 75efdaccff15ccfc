/// \file
/// BString: an owned, NUL-terminated text. A NULL source gives an empty string.
#pragma once

#include <SupportDefs.h>

/// An owned, NUL-terminated text; an allocation that fails leaves it empty. Like any
/// value, one object is used by one thread at a time; distinct objects are independent.
class BString {
public:
  /// The empty string.
  BString();
  /// A copy of `text`.
  BString(const char* text);
  /// A copy of `other`'s text.
  BString(const BString& other);
  /// Takes `other`'s text, leaving `other` empty.
  BString(BString&& other) noexcept;
  /// Frees the text.
  ~BString();

  /// Replaces the text with a copy of `text`.
  BString& operator=(const char* text);
  /// Replaces the text with a copy of `other`'s.
  BString& operator=(const BString& other);
  /// Takes `other`'s text, leaving `other` empty.
  BString& operator=(BString&& other) noexcept;
  /// Replaces the text with a copy of `text`.
  BString& SetTo(const char* text);

  const char* String() const;   ///< the text; never NULL
  int32 Length() const;         ///< the text's length in bytes
  int32 CountChars() const;     ///< the text's length in UTF-8 characters

  /// Whether the texts are equal byte for byte; NULL equals the empty string.
  bool operator==(const char* text) const;
  /// Whether the texts are equal byte for byte.
  bool operator==(const BString& other) const;

private:
  char* fData;   // NULL for the empty string
};
