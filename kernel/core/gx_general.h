#pragma once

// GX_General: the display attributes every entity carries (colour, fill colour, widths, layer,
// line type, hyperlink, flag byte, by-layer / by-block markers). It owns its URL (copies get
// their own); the layer and line type are borrowed from the drawing's tables.

#include <cmath>
#include <cstdint>
#include <memory>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Layer;
class GX_Line_Type;
class GX_Object;
class GX_Opcode;
class GX_URL;
struct GX_Drawable_Side;

// Frees the side block of the drawable that embeds a GX_General (gx_drawable.h).
struct ZYKERN_API GX_Drawable_Side_Free {
  void operator()(GX_Drawable_Side* side) const;
};

class ZYKERN_API GX_General {
 public:
  enum Flag : uint8_t {
    flag_visible = 0x01,
    flag_locked = 0x02,
    flag_frozen = 0x04,
    flag_plot = 0x08,
    flag_disabled = 0x10,
  };

  // Defaults from the active settings (long[1] colour, long[28] fill colour, long[13] display
  // width, real[1..3] line scale, width, thickness) and the current layer of the active
  // drawing; with no operation the default settings and no layer.
  GX_General();
  GX_General(const GX_General& other);
  GX_General& operator=(const GX_General& other);
  ~GX_General();
  // Copies colours, widths, layer, line type and the six markers into a drawable target
  // (not the flag byte, URL or dash length). False for a null or non-drawable target.
  bool copy_to(GX_Object*& target) const;

  int32_t color() const { return color_; }
  void color(int32_t c) { color_ = c; }
  int32_t display_color() const { return color_; }
  void display_color(int32_t c) { color_ = c; }
  int32_t fill_color() const { return rare_ ? rare_->fill_color : -1; }
  void fill_color(int32_t c) {
    if (rare_ || c != -1) rare().fill_color = c;
  }
  int32_t display_width() const { return display_width_; }
  void display_width(int32_t w) { display_width_ = w; }
  double line_scale() const {
    if (scale_ == 0) return kLineScale;
    return scale_ == kScaleInRare ? rare_->line_scale : scale_value(scale_);
  }
  void line_scale(double s);
  double width() const { return rare_ ? rare_->width : kWidth; }
  void width(double w) {
    if (rare_ || !same(w, kWidth)) rare().width = w;
  }
  double thickness() const { return rare_ ? rare_->thickness : 0.0; }
  void thickness(double t) {
    if (rare_ || !same(t, 0.0)) rare().thickness = t;
  }
  GX_Layer* layer() const { return layer_; }
  void layer(GX_Layer* l) { layer_ = l; }
  GX_Line_Type* line_type() const { return line_type_; }
  void line_type(GX_Line_Type* t) { line_type_ = t; }
  GX_URL* url() const { return rare_ ? rare_->url.get() : nullptr; }
  // Takes ownership of `url` (null removes the link).
  void url(std::unique_ptr<GX_URL> url);
  // The URL, created empty when there is none.
  GX_URL* get_enable_url();
  uint8_t flag() const { return flag_; }
  void flag(uint8_t f) { flag_ = f; }
  bool color_by_block() const { return marks_ & mark_color_by_block; }
  void color_by_block(bool v) { set_mark(mark_color_by_block, v); }
  bool color_by_layer() const { return marks_ & mark_color_by_layer; }
  void color_by_layer(bool v) { set_mark(mark_color_by_layer, v); }
  bool ltype_by_block() const { return marks_ & mark_ltype_by_block; }
  void ltype_by_block(bool v) { set_mark(mark_ltype_by_block, v); }
  bool ltype_by_layer() const { return marks_ & mark_ltype_by_layer; }
  void ltype_by_layer(bool v) { set_mark(mark_ltype_by_layer, v); }
  bool linewidth_by_block() const { return marks_ & mark_linewidth_by_block; }
  void linewidth_by_block(bool v) { set_mark(mark_linewidth_by_block, v); }
  bool linewidth_by_layer() const { return marks_ & mark_linewidth_by_layer; }
  void linewidth_by_layer(bool v) { set_mark(mark_linewidth_by_layer, v); }
  double max_linetype_dashed_length() const { return rare_ ? rare_->max_dash : -1.0; }
  void max_linetype_dashed_length(double d) {
    if (rare_ || d != -1.0) rare().max_dash = d;
  }

  // Not frozen (own bit or layer), layer visible, own visible bit set.
  bool visibility() const;
  // Own locked bit or the layer's lock.
  bool lock() const;
  // Own frozen bit or the layer's freeze.
  bool freeze() const;
  bool plot() const { return flag_ & flag_plot; }
  bool is_disable() const { return flag_ & flag_disabled; }
  void visibility(bool on) { set_bit(flag_visible, on); }
  void lock(bool on) { set_bit(flag_locked, on); }
  void freeze(bool on) { set_bit(flag_frozen, on); }
  void plot(bool on) { set_bit(flag_plot, on); }
  bool disable(bool on) {
    set_bit(flag_disabled, on);
    return on;
  }

  // The attributes travel as rendition records before the entity; the rendition layer writes
  // and reads them.
  GX_Result serialize(GX_File_IO& io) const;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io);
  GX_Result process(GX_File_IO&) { return gx_result::ok; }

 private:
  friend class GX_Drawable;
  // The by-layer and by-block markers, one bit each.
  enum Mark : uint8_t {
    mark_color_by_block = 0x01,
    mark_color_by_layer = 0x02,
    mark_ltype_by_block = 0x04,
    mark_ltype_by_layer = 0x08,
    mark_linewidth_by_block = 0x10,
    mark_linewidth_by_layer = 0x20,
  };
  // The line scale and width that an entity without a rare block reads: the settings' own
  // defaults (real[1], real[2]), which nearly every entity keeps.
  static constexpr double kLineScale = 1.0;
  // A drawing holds few distinct line scales, but an import multiplies each entity's by the
  // drawing's own, so most entities of many drawings leave the default: each keeps a number
  // into a process-wide table of the scales met (0: the default), and only when that table
  // is full the value itself in the rare block.
  static constexpr uint16_t kScaleInRare = 0xFFFF;
  static double scale_value(uint16_t index);
  static constexpr double kWidth = 0.3;
  // Bitwise equal, so that -0.0 is kept as it was set.
  static bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

  // Values most entities leave at their defaults (no thickness, URL or fill colour, no dash
  // gap, the default line scale and width), kept apart and made on the first other value: an
  // entity without them pays one pointer. The embedding drawable keeps its own rarely set
  // fields here too (`side`), so that one pointer serves both; copies and assignments of the
  // record leave it with the drawable it belongs to.
  struct Rare {
    double thickness = 0.0;
    std::unique_ptr<GX_URL> url;
    double max_dash = -1.0;
    double line_scale = kLineScale;  // when scale_ is kScaleInRare
    double width = kWidth;
    int32_t fill_color = -1;
    std::unique_ptr<GX_Drawable_Side, GX_Drawable_Side_Free> side;
  };
  Rare& rare();
  void set_bit(uint8_t bit, bool on) { flag_ = on ? uint8_t(flag_ | bit) : uint8_t(flag_ & ~bit); }
  void set_mark(uint8_t bit, bool on) {
    marks_ = on ? uint8_t(marks_ | bit) : uint8_t(marks_ & ~bit);
  }

  // Ordered by size so that nothing pads; the drawable places its own small fields in the
  // bytes after the last one.
  GX_Layer* layer_ = nullptr;
  GX_Line_Type* line_type_ = nullptr;
  std::unique_ptr<Rare> rare_;
  int32_t color_;
  int32_t display_width_;
  uint8_t flag_ = flag_visible;
  uint8_t marks_ = 0;
  uint16_t scale_ = 0;
};
