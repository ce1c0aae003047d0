#pragma once

#include "zybase/zy_pt.h"

// A straight segment from start to end (a plain value; lists of lines own them as pointers).
class Zy_Line {
public:
  Zy_Line() = default;
  Zy_Line(const Zy_Pt& s, const Zy_Pt& e) : start(s), end(e) {}
  Zy_Pt start;
  Zy_Pt end;
};
