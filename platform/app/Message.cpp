/*
 * Keeps a message's fields in a fixed inline array, where the first fFieldCount slots are in use
 * and the rest hold nothing meaningful. Every typed add packs its value into the union of a
 * temporary Field and hands it to AddField(), which checks the name and appends. Every typed find
 * goes through FindValue(), which checks the arguments, searches by name and type, and picks the
 * error code. Nothing here locks, so a message must not be changed by one thread while another
 * uses it.
 */
#include <Message.h>

#include <cstring>
#include <type_traits>

namespace {

// Type codes of the scalar fields; a pointer is one type whether read or written.
template <typename T>
constexpr type_code kTypeCode = 0;
template <> constexpr type_code kTypeCode<int32> = 0x4C4F4E47;  // 'LONG'
template <> constexpr type_code kTypeCode<int64> = 0x4C4C4E47;  // 'LLNG'
template <> constexpr type_code kTypeCode<bool> = 0x424F4F4C;  // 'BOOL'
template <> constexpr type_code kTypeCode<float> = 0x464C4F54;  // 'FLOT'
template <> constexpr type_code kTypeCode<const void*> = 0x504E5452;  // 'PNTR'
template <> constexpr type_code kTypeCode<void*> = kTypeCode<const void*>;
constexpr type_code kPointType = 0x42505E54;   // 'BPNT'
constexpr type_code kStringType = 0x43535452;  // 'CSTR'

}  // namespace

BMessage::BMessage() : BMessage(0) {}

// The slots stay uninitialised; a zero count keeps every search away from them.
BMessage::BMessage(uint32 what_code) : what(what_code), fFieldCount(0) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fFieldCount(other.fFieldCount) {
  // Only the used fields are copied: a message without fields costs a few bytes.
  std::memcpy(fFields, other.fFields, sizeof(Field) * fFieldCount);
}

BMessage& BMessage::operator=(const BMessage& other) {
  // Copying a message onto itself would hand memcpy() overlapping ranges, which is undefined.
  if (this != &other) {
    what = other.what;
    fFieldCount = other.fFieldCount;
    std::memcpy(fFields, other.fFields, sizeof(Field) * fFieldCount);
  }
  return *this;
}

BMessage::~BMessage() = default;

// Appends without looking for the name first, so a duplicate is accepted and takes a slot, but
// finds of the same type keep returning the earlier one. The length check leaves room for the
// terminating NUL that strcpy() writes: 23 bytes of name fill the 24-byte array.
status_t BMessage::AddField(const char* name, type_code type, const Field& value) {
  if (name == NULL || name[0] == '\0' || std::strlen(name) > size_t(kMaxNameLength))
    return B_BAD_VALUE;
  if (fFieldCount == kMaxFields)
    return B_NO_MEMORY;
  Field& field = fFields[fFieldCount];
  std::strcpy(field.name, name);
  field.type = type;
  field.value = value.value;
  // Counted last, once the slot is completely filled in.
  fFieldCount++;
  return B_OK;
}

// The first field of that name and type. A field of that name but of another type makes
// the lookup fail with B_BAD_TYPE rather than B_NAME_NOT_FOUND.
const BMessage::Field* BMessage::FindField(const char* name, type_code type) const {
  if (name == NULL)
    return NULL;
  for (int32 i = 0; i < fFieldCount; i++) {
    // Both must match, so a name added once as an int32 and once as a string can be found under
    // either type.
    if (fFields[i].type == type && std::strcmp(fFields[i].name, name) == 0)
      return &fFields[i];
  }
  return NULL;
}

// B_OK with *field set, or why there is no such value to read.
status_t BMessage::FindValue(const char* name, type_code type, const void* out,
                             const Field** field) const {
  // `out` is only tested for NULL here, never written; the caller stores the value in its own
  // type.
  if (name == NULL || out == NULL)
    return B_BAD_VALUE;
  *field = FindField(name, type);
  if (*field != NULL)
    return B_OK;
  // After AddInt32("x", 1), FindFloat("x") gives B_BAD_TYPE, while FindFloat("y") gives
  // B_NAME_NOT_FOUND.
  return HasField(name) ? B_BAD_TYPE : B_NAME_NOT_FOUND;
}

template <typename T>
status_t BMessage::AddScalar(const char* name, T value) {
  // The primary template's 0 marks a type without a code, so an unsupported T stops the build.
  static_assert(kTypeCode<T> != 0, "not a scalar field type");
  Field field;
  if constexpr (std::is_same_v<T, float>)
    field.value.real = value;
  else if constexpr (std::is_pointer_v<T>)
    field.value.pointer = value;
  else
    field.value.integer = value;  // a bool is stored as 1 or 0
  return AddField(name, kTypeCode<T>, field);
}

template <typename T>
status_t BMessage::FindScalar(const char* name, T* value) const {
  static_assert(kTypeCode<T> != 0, "not a scalar field type");
  const Field* field;
  status_t status = FindValue(name, kTypeCode<T>, value, &field);
  // On failure the caller's variable is left untouched.
  if (status != B_OK)
    return status;
  // The matching type code guarantees which union member was written. It also makes the narrowing
  // lossless: a float was widened to double, and an int32 to int64, when it was added.
  if constexpr (std::is_same_v<T, float>)
    *value = float(field->value.real);
  else if constexpr (std::is_pointer_v<T>)
    *value = const_cast<void*>(field->value.pointer);
  else if constexpr (std::is_same_v<T, bool>)
    *value = field->value.integer != 0;
  else
    *value = T(field->value.integer);
  return B_OK;
}

status_t BMessage::AddInt32(const char* name, int32 value) { return AddScalar(name, value); }
status_t BMessage::AddInt64(const char* name, int64 value) { return AddScalar(name, value); }
status_t BMessage::AddBool(const char* name, bool value) { return AddScalar(name, value); }
status_t BMessage::AddFloat(const char* name, float value) { return AddScalar(name, value); }
status_t BMessage::AddPointer(const char* name, const void* value) {
  return AddScalar(name, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
  return FindScalar(name, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const {
  return FindScalar(name, value);
}
status_t BMessage::FindBool(const char* name, bool* value) const {
  return FindScalar(name, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const {
  return FindScalar(name, value);
}
status_t BMessage::FindPointer(const char* name, void** value) const {
  // T is void* here but const void* in AddPointer(); the shared type code lets the two meet.
  return FindScalar(name, value);
}

status_t BMessage::AddPoint(const char* name, BPoint value) {
  Field field;
  field.value.point[0] = value.x;
  field.value.point[1] = value.y;
  return AddField(name, kPointType, field);
}

status_t BMessage::AddString(const char* name, const char* value) {
  if (value == NULL)
    return B_BAD_VALUE;
  size_t length = std::strlen(value);
  // A string of 15 bytes is the longest accepted: with its NUL it fills the 16 bytes of `text`. An
  // empty string passes.
  if (length > size_t(kMaxStringLength))
    return B_BAD_VALUE;
  Field field;
  std::memcpy(field.value.text, value, length + 1);
  return AddField(name, kStringType, field);
}

status_t BMessage::FindPoint(const char* name, BPoint* value) const {
  const Field* field;
  status_t status = FindValue(name, kPointType, value, &field);
  if (status != B_OK)
    return status;
  *value = BPoint(field->value.point[0], field->value.point[1]);
  return B_OK;
}

status_t BMessage::FindString(const char* name, const char** value) const {
  const Field* field;
  status_t status = FindValue(name, kStringType, value, &field);
  if (status != B_OK)
    return status;
  *value = field->value.text;
  return B_OK;
}

bool BMessage::HasField(const char* name) const {
  if (name == NULL)
    return false;
  // Ignores the type, which is what lets FindValue() tell a wrong type from a missing name.
  for (int32 i = 0; i < fFieldCount; i++) {
    if (std::strcmp(fFields[i].name, name) == 0)
      return true;
  }
  return false;
}

int32 BMessage::CountFields() const {
  return fFieldCount;
}

void BMessage::MakeEmpty() {
  // The old bytes stay in the slots but can no longer be found; the next add overwrites slot 0.
  fFieldCount = 0;
}
