#include <Message.h>

#include <cstring>

namespace {

// Type codes of the scalar fields.
constexpr type_code kInt32Type = 0x4C4F4E47;  // 'LONG'
constexpr type_code kInt64Type = 0x4C4C4E47;  // 'LLNG'
constexpr type_code kBoolType = 0x424F4F4C;  // 'BOOL'
constexpr type_code kFloatType = 0x464C4F54;  // 'FLOT'
constexpr type_code kPointerType = 0x504E5452;  // 'PNTR'

}  // namespace

BMessage::BMessage() : BMessage(0) {}

BMessage::BMessage(uint32 what_code) : what(what_code), fFieldCount(0) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fFieldCount(other.fFieldCount) {
  // Only the used fields are copied: a message without fields costs a few bytes.
  std::memcpy(fFields, other.fFields, sizeof(Field) * fFieldCount);
}

BMessage& BMessage::operator=(const BMessage& other) {
  if (this != &other) {
    what = other.what;
    fFieldCount = other.fFieldCount;
    std::memcpy(fFields, other.fFields, sizeof(Field) * fFieldCount);
  }
  return *this;
}

BMessage::~BMessage() = default;

status_t BMessage::AddField(const char* name, type_code type, const Field& value) {
  if (name == NULL || name[0] == '\0' || std::strlen(name) > size_t(kMaxNameLength))
    return B_BAD_VALUE;
  if (fFieldCount == kMaxFields)
    return B_NO_MEMORY;
  Field& field = fFields[fFieldCount];
  std::strcpy(field.name, name);
  field.type = type;
  field.value = value.value;
  fFieldCount++;
  return B_OK;
}

// The first field of that name and type. A field of that name but of another type makes
// the lookup fail with B_BAD_TYPE rather than B_NAME_NOT_FOUND.
const BMessage::Field* BMessage::FindField(const char* name, type_code type) const {
  if (name == NULL)
    return NULL;
  for (int32 i = 0; i < fFieldCount; i++) {
    if (fFields[i].type == type && std::strcmp(fFields[i].name, name) == 0)
      return &fFields[i];
  }
  return NULL;
}

// B_OK with *field set, or why there is no such value to read.
status_t BMessage::FindValue(const char* name, type_code type, const void* out,
                             const Field** field) const {
  if (name == NULL || out == NULL)
    return B_BAD_VALUE;
  *field = FindField(name, type);
  if (*field != NULL)
    return B_OK;
  return HasField(name) ? B_BAD_TYPE : B_NAME_NOT_FOUND;
}

status_t BMessage::AddInt32(const char* name, int32 value) {
  Field field;
  field.value.integer = value;
  return AddField(name, kInt32Type, field);
}

status_t BMessage::AddInt64(const char* name, int64 value) {
  Field field;
  field.value.integer = value;
  return AddField(name, kInt64Type, field);
}

status_t BMessage::AddBool(const char* name, bool value) {
  Field field;
  field.value.integer = value ? 1 : 0;
  return AddField(name, kBoolType, field);
}

status_t BMessage::AddFloat(const char* name, float value) {
  Field field;
  field.value.real = value;
  return AddField(name, kFloatType, field);
}

status_t BMessage::AddPointer(const char* name, const void* value) {
  Field field;
  field.value.pointer = value;
  return AddField(name, kPointerType, field);
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
  const Field* field;
  status_t status = FindValue(name, kInt32Type, value, &field);
  if (status == B_OK)
    *value = int32(field->value.integer);
  return status;
}

status_t BMessage::FindInt64(const char* name, int64* value) const {
  const Field* field;
  status_t status = FindValue(name, kInt64Type, value, &field);
  if (status == B_OK)
    *value = field->value.integer;
  return status;
}

status_t BMessage::FindBool(const char* name, bool* value) const {
  const Field* field;
  status_t status = FindValue(name, kBoolType, value, &field);
  if (status == B_OK)
    *value = field->value.integer != 0;
  return status;
}

status_t BMessage::FindFloat(const char* name, float* value) const {
  const Field* field;
  status_t status = FindValue(name, kFloatType, value, &field);
  if (status == B_OK)
    *value = float(field->value.real);
  return status;
}

status_t BMessage::FindPointer(const char* name, void** value) const {
  const Field* field;
  status_t status = FindValue(name, kPointerType, value, &field);
  if (status == B_OK)
    *value = const_cast<void*>(field->value.pointer);
  return status;
}

bool BMessage::HasField(const char* name) const {
  if (name == NULL)
    return false;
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
  fFieldCount = 0;
}
