// BMessage: a message code (`what`) and a few named fields: scalars, points and short
// strings. Fields are stored inline (no heap allocation) up to kMaxFields; a string
// field holds at most kMaxStringLength bytes (a typed character, a short name).
#pragma once

#include <AppDefs.h>
#include <Point.h>
#include <SupportDefs.h>

class BHandler;

class BMessage {
public:
  BMessage();
  explicit BMessage(uint32 what);
  BMessage(const BMessage& other);
  BMessage& operator=(const BMessage& other);
  virtual ~BMessage();

  uint32 what;

  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddBool(const char* name, bool value);
  status_t AddFloat(const char* name, float value);
  status_t AddPointer(const char* name, const void* value);
  status_t AddPoint(const char* name, BPoint value);
  // B_BAD_VALUE for NULL or a string longer than kMaxStringLength bytes.
  status_t AddString(const char* name, const char* value);
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindInt64(const char* name, int64* value) const;
  status_t FindBool(const char* name, bool* value) const;
  status_t FindFloat(const char* name, float* value) const;
  status_t FindPointer(const char* name, void** value) const;
  status_t FindPoint(const char* name, BPoint* value) const;
  // *value points into the message: valid while the message lives unchanged.
  status_t FindString(const char* name, const char** value) const;
  bool HasField(const char* name) const;
  int32 CountFields() const;
  void MakeEmpty();

  static constexpr int kMaxFields = 6;
  static constexpr int kMaxNameLength = 23;
  static constexpr int kMaxStringLength = 15;

private:
  struct Field {
    char name[kMaxNameLength + 1];
    type_code type;
    union {
      int64 integer;
      double real;
      const void* pointer;
      float point[2];
      char text[kMaxStringLength + 1];
    } value;
  };
  status_t AddField(const char* name, type_code type, const Field& value);
  const Field* FindField(const char* name, type_code type) const;
  status_t FindValue(const char* name, type_code type, const void* out,
                     const Field** field) const;
  // The typed Add...() and Find...() calls, one body for every scalar type.
  template <typename T>
  status_t AddScalar(const char* name, T value);
  template <typename T>
  status_t FindScalar(const char* name, T* value) const;

  Field fFields[kMaxFields];
  int32 fFieldCount;
};
