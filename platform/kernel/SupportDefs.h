/// \file
/// Fixed-width types, status codes and small helpers shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "Errors.h"

typedef int8_t int8;       ///< signed 8-bit integer
typedef uint8_t uint8;     ///< unsigned 8-bit integer
typedef int16_t int16;     ///< signed 16-bit integer
typedef uint16_t uint16;   ///< unsigned 16-bit integer
typedef int32_t int32;     ///< signed 32-bit integer
typedef uint32_t uint32;   ///< unsigned 32-bit integer
typedef int64_t int64;     ///< signed 64-bit integer
typedef uint64_t uint64;   ///< unsigned 64-bit integer
typedef unsigned char uchar;   ///< a byte

typedef int32 status_t;    ///< B_OK or a negative error code (Errors.h)
typedef int64 bigtime_t;   ///< a time or duration in microseconds
typedef uint32 type_code;  ///< the type of a message field, four characters

static_assert(sizeof(int32) == 4 && sizeof(int64) == 8, "fixed-width types");
