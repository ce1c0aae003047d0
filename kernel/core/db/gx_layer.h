#pragma once

// GX_Layer: a drawing's layer (visibility, lock, freeze and plot flags, colour, line type,
// line scale, width, thickness, plot-style name) with an index of its entities. Ownership: the layer owns its
// entity index array; it borrows its line type (owned by the drawing's line-type table) and
// the entities the index names. The drawing's layer list owns the layer.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"

class GX_Drawable;
class GX_Drawing;
class GX_Line_Type;
class Zy_Void_List;

class ZYKERN_API GX_Layer : public GX_Attribute {
 public:
  enum Flag : uint8_t {
    flag_visible = 0x01,
    flag_locked = 0x02,
    flag_frozen = 0x04,
    // Switched off for plotting: set by the user, or by an import whose layer does not plot.
    flag_no_plot = 0x08,
  };

  // Named "layer0", visible. The id starts at 0 until the creator gives one.
  GX_Layer();
  // The given name; all flags clear.
  explicit GX_Layer(const GX_String& name);
  ~GX_Layer() override;
  GX_Layer(const GX_Layer&) = delete;
  GX_Layer& operator=(const GX_Layer&) = delete;

  GX_ID object_id() const override { return gx_id::id_layer; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // A null target gets a new layer of this name; colour (and its kind), line scale, width, flags and plot
  // style are copied, the target's line type cleared; id and thickness stay.
  bool copy_to(GX_Object*& target) override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;

  // Reading costs nothing; a rename tells the layer index, which files the layer again on
  // its next lookup.
  const GX_String& name() const { return name_; }
  void name(const GX_String& n) {
    name_changing();
    name_ = n;
  }
  uint16_t& id() { return id_; }
  uint16_t id() const { return id_; }
  uint8_t lay_flag() const { return flag_; }
  void lay_flag(uint8_t f) { flag_ = f; }
  // False when frozen, else the visible bit.
  bool visibility() const { return !freeze() && (flag_ & flag_visible); }
  bool lock() const { return flag_ & flag_locked; }
  bool freeze() const { return flag_ & flag_frozen; }
  bool plot() const { return !(flag_ & flag_no_plot); }
  void visibility(bool on) { set_bit(flag_visible, on); }
  void lock(bool on) { set_bit(flag_locked, on); }
  void freeze(bool on) { set_bit(flag_frozen, on); }
  void plot(bool on) { set_bit(flag_no_plot, !on); }
  GX_Line_Type* line_type() const { return line_type_; }
  void line_type(GX_Line_Type* t) { line_type_ = t; }
  double line_scale() const { return line_scale_; }
  void line_scale(double s) { line_scale_ = s; }
  int16_t width() const { return width_; }
  void width(int16_t w) { width_ = w; }
  uint32_t color() const { return color_; }
  void color(uint32_t c) { color_ = c; }
  // The colour was given as a true colour, not a palette index: a file keeps it so even
  // where it equals a palette entry (black too, which as an index would be colour 7).
  bool true_colour() const { return true_colour_; }
  void true_colour(bool on) { true_colour_ = on; }
  double thickness() const { return thickness_; }
  void thickness(double t) { thickness_ = t; }
  // The named plot style the layer prints with; empty where the drawing plots by colour.
  // Only DWG and DXF files hold it: a KRX save names it among what it could not keep.
  const GX_String& plot_style() const { return plot_style_; }
  void plot_style(const GX_String& name) { plot_style_ = name; }
  GX_Drawable** obj_array() const { return index_.get(); }
  int32_t obj_size() const { return index_size_; }

  // Appends to `out` (not cleared) the entities of the drawing's entity list on this layer;
  // the members of groups are visited (at any depth), blocks are not.
  void get_ent_list(Zy_Void_List& out, GX_Drawing* drawing);
  // Rebuilds the entity index from get_ent_list; returns its size (0: no index).
  int32_t create_index(GX_Drawing* drawing);
  // Gives every entity on the layer the layer's line type, line scale and width, then
  // rebuilds its display list.
  void rebuild(GX_Drawing* drawing);
  // Drops the index (the drawing calls this when entities leave it).
  void clear_index();

 private:
  void set_bit(uint8_t bit, bool on) { flag_ = on ? uint8_t(flag_ | bit) : uint8_t(flag_ & ~bit); }

  GX_String name_;
  uint16_t id_ = 0;
  uint8_t flag_ = 0;
  bool true_colour_ = false;
  GX_Line_Type* line_type_ = nullptr;
  double line_scale_ = 1.0;
  int16_t width_ = 0;
  uint32_t color_ = 0xFFFFFF;
  std::unique_ptr<GX_Drawable*[]> index_;
  int32_t index_size_ = 0;
  double thickness_ = 0.0;
  GX_String plot_style_;
};

// The rendition record that names the layer of the entities that follow in a file.
class ZYKERN_API GX_Layer_Name : public GX_Attribute {
 public:
  GX_Layer_Name() = default;
  explicit GX_Layer_Name(const char* name) : name_(name) {}
  ~GX_Layer_Name() override;
  GX_ID object_id() const override { return gx_id::id_layer_name; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  GX_String& name() { return name_; }

 private:
  GX_String name_;
};
