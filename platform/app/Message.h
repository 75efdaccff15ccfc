/// \file
/// BMessage: a message code (`what`) and a few named fields: scalars, points and short
/// strings. Fields are stored inline (no heap allocation) up to kMaxFields; a string
/// field holds at most kMaxStringLength bytes (a typed character, a short name).
#pragma once

#include <AppDefs.h>
#include <Point.h>
#include <SupportDefs.h>

class BHandler;

/// A message: a value, used by one thread at a time (posting copies it).
///
/// Every Add...() fails with B_BAD_VALUE for a NULL, empty or over-long name and with
/// B_NO_MEMORY once kMaxFields fields are held; every Find...() reads the first field of
/// that name and type: B_NAME_NOT_FOUND when there is none, B_BAD_TYPE when the name
/// holds another type, B_BAD_VALUE for a NULL name or value.
class BMessage {
public:
  BMessage();                       ///< a message with code 0 and no fields
  explicit BMessage(uint32 what);   ///< a message with this code and no fields
  BMessage(const BMessage& other);  ///< a copy of the code and every field
  BMessage& operator=(const BMessage& other);  ///< copies the code and every field
  virtual ~BMessage();              ///< nothing to release: the fields are inline

  uint32 what;   ///< the message code, read and set freely

  status_t AddInt32(const char* name, int32 value);   ///< adds an int32 field
  status_t AddInt64(const char* name, int64 value);   ///< adds an int64 field
  status_t AddBool(const char* name, bool value);     ///< adds a bool field
  status_t AddFloat(const char* name, float value);   ///< adds a float field
  /// Adds a pointer field; the pointer is copied, never what it points to.
  status_t AddPointer(const char* name, const void* value);
  status_t AddPoint(const char* name, BPoint value);  ///< adds a BPoint field
  /// Adds a copy of the string; B_BAD_VALUE for NULL or a string longer than
  /// kMaxStringLength bytes.
  status_t AddString(const char* name, const char* value);
  status_t FindInt32(const char* name, int32* value) const;   ///< reads an int32 field
  status_t FindInt64(const char* name, int64* value) const;   ///< reads an int64 field
  status_t FindBool(const char* name, bool* value) const;     ///< reads a bool field
  status_t FindFloat(const char* name, float* value) const;   ///< reads a float field
  status_t FindPointer(const char* name, void** value) const; ///< reads a pointer field
  status_t FindPoint(const char* name, BPoint* value) const;  ///< reads a BPoint field
  /// Reads a string field: *value points into the message, valid while the message
  /// lives unchanged.
  status_t FindString(const char* name, const char** value) const;
  bool HasField(const char* name) const;   ///< whether a field of that name exists
  int32 CountFields() const;               ///< how many fields the message holds
  void MakeEmpty();                        ///< removes every field; `what` is kept

  static constexpr int kMaxFields = 6;         ///< fields a message can hold
  static constexpr int kMaxNameLength = 23;    ///< bytes of a field name, without the NUL
  static constexpr int kMaxStringLength = 15;  ///< bytes of a string, without the NUL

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
