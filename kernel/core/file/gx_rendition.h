#pragma once

// GX_Rendition: the attribute record of the older parenthesised notation. A stream holds two:
// the desired rendition (what the writer wants next) and the current one (what the file has
// so far). Each carries the pending-change masks, the drawing information whose revision is
// the file's, a colour, a colour map, a link and a layer. Ownership: the record owns all of
// them; they never join a drawing.
//
// Its members are kernel objects, which record creation steps while a command records; the
// stream therefore builds its renditions with recording paused (make_paused).

#include <cstdint>
#include <memory>

#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_url.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/zykern_export.h"

class GX_File_IO;

class ZYKERN_API GX_Rendition {
 public:
  static constexpr uint32_t kColorBit = 0x1;
  static constexpr uint32_t kColorMapBit = 0x200;
  static constexpr uint32_t kUrlBit = 0x4000;

  // Nothing pending, revision 1.00, white, the default colour map, no link, layer "layer0".
  GX_Rendition();
  ~GX_Rendition();
  GX_Rendition(const GX_Rendition&) = delete;
  GX_Rendition& operator=(const GX_Rendition&) = delete;
  // A new rendition built with undo recording paused.
  static std::unique_ptr<GX_Rendition> make_paused();

  uint32_t pending_mask() const { return pending_mask_; }
  void set_pending(uint32_t bits) { pending_mask_ |= bits; }
  void clear_pending(uint32_t bits) { pending_mask_ &= ~bits; }
  uint32_t second_mask() const { return second_mask_; }
  void set_second_mask(uint32_t m) { second_mask_ = m; }
  // Flushes the set bits of `mask`, lowest first: the colour and the colour map mark the same
  // bit in the stream's current rendition. Nothing is written.
  GX_Result flush(GX_File_IO& io, uint32_t mask);

  // The file revision is the information record's, major * 100 + minor.
  int16_t major_revision() const { return int16_t(info_.major_revision()); }
  int16_t minor_revision() const { return int16_t(info_.minor_revision()); }
  int32_t revision() const { return info_.decimal_revision(); }
  void set_revision(int16_t major, int16_t minor) {
    info_.set_major_revision(major);
    info_.set_minor_revision(minor);
  }

  GX_Drawing_Info& drawing_info() { return info_; }
  GX_Color& color() { return color_; }
  GX_Color_Map& color_map() { return color_map_; }
  GX_URL& url() { return url_; }
  GX_Layer& layer() { return layer_; }

 private:
  uint32_t pending_mask_ = 0;
  uint32_t second_mask_ = 0;
  GX_Drawing_Info info_;
  GX_Color color_;
  GX_Color_Map color_map_;
  GX_URL url_;
  GX_Layer layer_;
};
