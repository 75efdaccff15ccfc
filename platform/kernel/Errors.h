/// \file
/// The platform's error codes. Every failure is a negative 32-bit value; B_OK is 0.
/// The text for each code is what strerror() returns for it, from any thread.
#pragma once

#include <climits>

/// Where each kit's codes begin.
enum : int {
  B_GENERAL_ERROR_BASE = INT_MIN,                   ///< the general codes
  B_OS_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x1000,   ///< the kernel services' codes
  B_APP_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x2000,  ///< the application kit's codes
  /// the interface kit's codes (none are defined)
  B_INTERFACE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x3000,
  B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000,  ///< the file codes
};

/// The error codes, with the text strerror() gives for each.
enum : int {
  B_OK = 0,  ///< success
  B_NO_ERROR = 0,  ///< success, as B_OK
  B_ERROR = -1,  ///< "General system error"

  B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0,  ///< "Out of memory"
  B_IO_ERROR,  ///< "Input/output error"
  B_PERMISSION_DENIED,  ///< "Permission denied"
  B_BAD_INDEX,  ///< "Index out of range"
  B_BAD_TYPE,  ///< "Bad argument type"
  B_BAD_VALUE,  ///< "Invalid argument"
  B_MISMATCHED_VALUES,  ///< "Mismatched values"
  B_NAME_NOT_FOUND,  ///< "Name not found"
  B_NAME_IN_USE,  ///< "Name in use"
  B_TIMED_OUT,  ///< "Operation timed out"
  B_INTERRUPTED,  ///< "Interrupted"
  B_WOULD_BLOCK,  ///< "Operation would block"
  B_CANCELED,  ///< "Operation canceled"
  B_NO_INIT,  ///< "Not initialized"
  B_BUSY,  ///< "Resource busy"
  B_NOT_ALLOWED,  ///< "Operation not allowed"

  B_BAD_SEM_ID = B_OS_ERROR_BASE + 0,  ///< "Bad semaphore ID"
  B_NO_MORE_SEMS,  ///< "No more semaphores"

  B_BAD_THREAD_ID = B_OS_ERROR_BASE + 0x100,  ///< "Operation on invalid thread"
  B_NO_MORE_THREADS,  ///< "No more threads"
  B_BAD_THREAD_STATE,  ///< "Thread in the wrong state"

  B_BAD_PORT_ID = B_OS_ERROR_BASE + 0x200,  ///< "Bad port ID"
  B_NO_MORE_PORTS,  ///< "No more ports"

  B_BAD_AREA_ID = B_OS_ERROR_BASE + 0x300,  ///< "Bad area ID"
  B_NO_MORE_AREAS,  ///< "No more areas"

  B_BAD_REPLY = B_APP_ERROR_BASE + 0,  ///< "Bad reply"
  B_DUPLICATE_REPLY,  ///< "Duplicate reply"
  B_MESSAGE_TO_SELF,  ///< "Message sent to self"
  B_BAD_HANDLER,  ///< "Bad handler"
  B_ALREADY_RUNNING,  ///< "Already running"
  B_LAUNCH_FAILED,  ///< "Launch failed"

  // Files (screenshots).
  B_ENTRY_NOT_FOUND = B_STORAGE_ERROR_BASE + 1,  ///< "No such file or directory"
  B_IS_A_DIRECTORY,  ///< "Is a directory"
  B_NOT_A_DIRECTORY,  ///< "Not a directory"
  B_NAME_TOO_LONG,  ///< "File name too long"
  B_LINK_LIMIT,  ///< "Too many symbolic links"
  B_DEVICE_FULL,  ///< "No space left on device"
  B_READ_ONLY_DEVICE,  ///< "Read-only file system"
  B_NOT_A_REGULAR_FILE,  ///< "Not a regular file"

  B_UNSUPPORTED = B_STORAGE_ERROR_BASE + 0x101,  ///< "Operation not supported"
};
