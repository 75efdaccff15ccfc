// BString: owned text on the heap; the empty string holds no memory. An allocation that
// fails leaves the string empty.

#include <String.h>

#include <cstring>
#include <new>

namespace {

char* duplicate(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  size_t length = strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) memcpy(copy, text, length + 1);
  return copy;
}

}  // namespace

BString::BString() : fData(nullptr) {}

BString::BString(const char* text) : fData(duplicate(text)) {}

BString::BString(const BString& other) : fData(duplicate(other.fData)) {}

BString::BString(BString&& other) noexcept : fData(other.fData) { other.fData = nullptr; }

BString::~BString() { delete[] fData; }

BString& BString::operator=(const char* text) { return SetTo(text); }

BString& BString::operator=(const BString& other) {
  if (this != &other) SetTo(other.fData);
  return *this;
}

BString& BString::operator=(BString&& other) noexcept {
  if (this != &other) {
    delete[] fData;
    fData = other.fData;
    other.fData = nullptr;
  }
  return *this;
}

BString& BString::SetTo(const char* text) {
  if (text == fData) return *this;
  char* copy = duplicate(text);  // before freeing: `text` may point into fData
  delete[] fData;
  fData = copy;
  return *this;
}

const char* BString::String() const { return fData != nullptr ? fData : ""; }

int32 BString::Length() const { return fData != nullptr ? int32(strlen(fData)) : 0; }

int32 BString::CountChars() const {
  int32 count = 0;
  for (const char* p = String(); *p != '\0'; p++) {
    // Every byte but a UTF-8 continuation byte (10xxxxxx) starts a character.
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) count++;
  }
  return count;
}

bool BString::operator==(const char* text) const {
  return strcmp(String(), text != nullptr ? text : "") == 0;
}

bool BString::operator==(const BString& other) const { return strcmp(String(), other.String()) == 0; }
