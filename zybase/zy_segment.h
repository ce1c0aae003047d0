#pragma once

#include "zybase/zy_pt.h"

// A straight piece between two points with a borrowed pointer for the caller's own use.
struct Zy_Segment {
  Zy_Pt start;
  Zy_Pt end;
  void* user = nullptr;

  Zy_Segment() = default;
  Zy_Segment(const Zy_Pt& s, const Zy_Pt& e, void* u = nullptr) : start(s), end(e), user(u) {}
};
