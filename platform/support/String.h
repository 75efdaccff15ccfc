// BString: an owned, NUL-terminated text. A NULL source gives an empty string.
#pragma once

#include <SupportDefs.h>

class BString {
public:
  BString();
  BString(const char* text);
  BString(const BString& other);
  BString(BString&& other) noexcept;
  ~BString();

  BString& operator=(const char* text);
  BString& operator=(const BString& other);
  BString& operator=(BString&& other) noexcept;
  BString& SetTo(const char* text);

  const char* String() const;   // never NULL
  int32 Length() const;         // bytes
  int32 CountChars() const;     // UTF-8 characters

  bool operator==(const char* text) const;
  bool operator==(const BString& other) const;

private:
  char* fData;   // NULL for the empty string
};
