#pragma once

// The narrow interface through which the object model reaches drawing-database classes that
// live in a later layer (drawings, layers, line types). The drawing layer installs one
// implementation; without it entities behave as if they belonged to no drawing: no layer is
// found, layers count as visible and unlocked, no version is known.

#include <cstdint>

#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Layer;
class GX_Line_Type;
class GX_String;

class ZYKERN_API GX_Drawing_Link {
 public:
  virtual ~GX_Drawing_Link();

  // The drawing's current layer; null when none.
  virtual GX_Layer* current_layer(GX_Drawing& drawing) = 0;
  // The first layer whose name equals `name` exactly (a layer without a name never matches).
  virtual GX_Layer* find_layer(GX_Drawing& drawing, const GX_String& name) = 0;
  // The first layer whose 16-bit id equals `id`.
  virtual GX_Layer* find_layer(GX_Drawing& drawing, uint16_t id) = 0;
  // The drawing's line type of that name, else a kernel resource line type of that name
  // adopted into the drawing's table; null when neither has it.
  virtual GX_Line_Type* find_line_type(GX_Drawing& drawing, const char* name) = 0;
  virtual const char* layer_name(const GX_Layer& layer) = 0;
  virtual bool layer_visible(const GX_Layer& layer) = 0;
  virtual bool layer_locked(const GX_Layer& layer) = 0;
  virtual bool layer_frozen(const GX_Layer& layer) = 0;
  virtual const char* line_type_name(const GX_Line_Type& line_type) = 0;
  virtual const char* line_type_desc(const GX_Line_Type& line_type) = 0;
  // The KRX version of the file being read into the drawing (0 when unknown).
  virtual int32_t read_version(const GX_Drawing& drawing) = 0;

  // The installed link, null before the drawing layer installs one.
  static GX_Drawing_Link* get();
  // Installs `link` (borrowed; null removes it) and returns the previous one.
  static GX_Drawing_Link* install(GX_Drawing_Link* link);
};
