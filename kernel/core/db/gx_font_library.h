#pragma once

// GX_Font_Library: the abstract base of the font libraries (TrueType, SHX, SHP) that the text
// layer provides. The kernel resources keep loaded libraries in a cache and own them.

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Font_Library : public GX_Attribute {
 public:
  ~GX_Font_Library() override;
  GX_ID object_id() const override { return gx_id::id_font_char; }
  // The library's font name.
  virtual GX_String& name() = 0;
  // The file it was loaded from (file name part).
  virtual const char* file_name() const = 0;

 protected:
  GX_Font_Library() = default;
};
