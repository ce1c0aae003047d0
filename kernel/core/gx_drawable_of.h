#pragma once

// The drawable side of objects met one after another, with the class test made once per
// class in a row: a drawing's lists hold long runs of a few classes, and a dynamic_cast
// compares type names on its way up the bases, a few per cent of a small drawing's export.
// One per loop; it holds no state beyond the class it saw last.

#include <cstddef>
#include <typeinfo>

#include "kernel/core/gx_drawable.h"

class GX_Drawable_Of {
 public:
  GX_Drawable* operator()(GX_Object* o) {
    if (!o) return nullptr;
    const std::type_info* type = &typeid(*o);
    if (type != type_) {
      // A class puts its bases at the same place in every object of it.
      GX_Drawable* d = dynamic_cast<GX_Drawable*>(o);
      type_ = type;
      drawable_ = d != nullptr;
      offset_ = d ? reinterpret_cast<char*>(d) - reinterpret_cast<char*>(o) : 0;
      return d;
    }
    return drawable_ ? reinterpret_cast<GX_Drawable*>(reinterpret_cast<char*>(o) + offset_) : nullptr;
  }

 private:
  const std::type_info* type_ = nullptr;
  std::ptrdiff_t offset_ = 0;
  bool drawable_ = false;
};
