// The platform's text for each of its error codes.
//
// libframekit defines the C library's strerror() so that every caller in the process,
// the frameworks included, gets the platform's texts for the platform's codes. Every
// other value gets the C library's own text, fetched through strerror_r() (which never
// calls back into strerror()) into a buffer of the calling thread.

#include <Errors.h>

#include <cstdio>
#include <cstring>

namespace {

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {B_ERROR, "General system error"},
    {B_NO_MEMORY, "Out of memory"},
    {B_IO_ERROR, "Input/output error"},
    {B_PERMISSION_DENIED, "Permission denied"},
    {B_BAD_INDEX, "Index out of range"},
    {B_BAD_TYPE, "Bad argument type"},
    {B_BAD_VALUE, "Invalid argument"},
    {B_MISMATCHED_VALUES, "Mismatched values"},
    {B_NAME_NOT_FOUND, "Name not found"},
    {B_NAME_IN_USE, "Name in use"},
    {B_TIMED_OUT, "Operation timed out"},
    {B_INTERRUPTED, "Interrupted"},
    {B_WOULD_BLOCK, "Operation would block"},
    {B_CANCELED, "Operation canceled"},
    {B_NO_INIT, "Not initialized"},
    {B_BUSY, "Resource busy"},
    {B_NOT_ALLOWED, "Operation not allowed"},
    {B_BAD_SEM_ID, "Bad semaphore ID"},
    {B_NO_MORE_SEMS, "No more semaphores"},
    {B_BAD_THREAD_ID, "Operation on invalid thread"},
    {B_NO_MORE_THREADS, "No more threads"},
    {B_BAD_THREAD_STATE, "Thread in the wrong state"},
    {B_BAD_PORT_ID, "Bad port ID"},
    {B_NO_MORE_PORTS, "No more ports"},
    {B_BAD_AREA_ID, "Bad area ID"},
    {B_NO_MORE_AREAS, "No more areas"},
    {B_BAD_REPLY, "Bad reply"},
    {B_DUPLICATE_REPLY, "Duplicate reply"},
    {B_MESSAGE_TO_SELF, "Message sent to self"},
    {B_BAD_HANDLER, "Bad handler"},
    {B_ALREADY_RUNNING, "Already running"},
    {B_LAUNCH_FAILED, "Launch failed"},
    {B_ENTRY_NOT_FOUND, "No such file or directory"},
    {B_IS_A_DIRECTORY, "Is a directory"},
    {B_NOT_A_DIRECTORY, "Not a directory"},
    {B_NAME_TOO_LONG, "File name too long"},
    {B_LINK_LIMIT, "Too many symbolic links"},
    {B_DEVICE_FULL, "No space left on device"},
    {B_READ_ONLY_DEVICE, "Read-only file system"},
    {B_NOT_A_REGULAR_FILE, "Not a regular file"},
    {B_UNSUPPORTED, "Operation not supported"},
};

const char* platform_text(int code) {
  for (const ErrorText& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return nullptr;
}

}  // namespace

extern "C" char* strerror(int code) noexcept {
  if (const char* text = platform_text(code)) return const_cast<char*>(text);
  thread_local char buffer[128];
  // The GNU strerror_r returns either its own static text or `buffer`.
  return strerror_r(code, buffer, sizeof buffer);
}
