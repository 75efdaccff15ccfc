/// \file
/// BPoint: a point of float coordinates, as the interface kit measures pixels.
#pragma once

#include <SupportDefs.h>

/// A point of float coordinates; a value type with no locking, used by any thread on
/// its own copy.
class BPoint {
public:
  float x;  ///< the horizontal coordinate, growing to the right
  float y;  ///< the vertical coordinate, growing downwards

  /// The point (0, 0).
  constexpr BPoint() : x(0), y(0) {}
  /// The point (x_, y_).
  constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}

  /// Sets both coordinates.
  void Set(float x_, float y_) { x = x_; y = y_; }
  /// The sum of the coordinates.
  BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
  /// The difference of the coordinates.
  BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
  /// Adds `p`.
  BPoint& operator+=(const BPoint& p) { x += p.x; y += p.y; return *this; }
  /// Subtracts `p`.
  BPoint& operator-=(const BPoint& p) { x -= p.x; y -= p.y; return *this; }
  /// Whether both coordinates are equal.
  bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
  /// Whether a coordinate differs.
  bool operator!=(const BPoint& p) const { return !(*this == p); }
};

inline constexpr BPoint B_ORIGIN(0, 0);   ///< the point (0, 0)
