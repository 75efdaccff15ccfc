#pragma once

#include <SupportDefs.h>

class BPoint {
public:
  float x;
  float y;

  constexpr BPoint() : x(0), y(0) {}
  constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}

  void Set(float x_, float y_) { x = x_; y = y_; }
  BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
  BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
  BPoint& operator+=(const BPoint& p) { x += p.x; y += p.y; return *this; }
  BPoint& operator-=(const BPoint& p) { x -= p.x; y -= p.y; return *this; }
  bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const BPoint& p) const { return !(*this == p); }
};

inline constexpr BPoint B_ORIGIN(0, 0);
