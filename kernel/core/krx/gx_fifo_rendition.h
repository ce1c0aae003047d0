#pragma once

// GX_FIFO_Rendition: the attribute state that the writer and the reader of one KRX stream
// share. The writer compares each entity's display attributes (and each text style's font
// values, and each reference's block name) with the state and writes a small record only for
// a value that changed; the reader applies every record to its own state, and each entity
// read afterwards takes its attributes from there.
//
// Ownership: owns its names; borrows the stream, the drawing, the block, the layer, the line
// type and the URL it points at. Those pointers are only compared and handed out, and reset()
// clears them, so a state never carries a pointer from one file into the next.

#include <cstdint>
#include <string>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Drawing;
class GX_Object;
class GX_Object_List;
class GX_String;
class GX_File_IO;
class GX_Layer;
class GX_Line_Type;
class GX_URL;

class ZYKERN_API GX_FIFO_Rendition {
 public:
  static constexpr const char* kNoTextStyle = "~no text style";
  static constexpr const char* kNoBlock = "~no block";

  GX_FIFO_Rendition() = default;
  explicit GX_FIFO_Rendition(GX_Drawing* drawing) : drawing_(drawing) {}
  GX_FIFO_Rendition(GX_Object* block, GX_Drawing* drawing) : drawing_(drawing), block_(block) {}

  // Every value back to its initial state; the stream and the drawing stay. Called at the
  // start of every save and load.
  void reset();

  uint32_t color() const { return color_; }
  void color(uint32_t c) { color_ = c; }
  int32_t display_width() const { return display_width_; }
  void display_width(int32_t w) { display_width_ = w; }
  double line_scale() const { return line_scale_; }
  void line_scale(double s) { line_scale_ = s; }
  double width() const { return width_; }
  void width(double w) { width_ = w; }
  double thickness() const { return thickness_; }
  void thickness(double t) { thickness_ = t; }
  GX_Layer* layer() const { return layer_; }
  void layer(GX_Layer* l) { layer_ = l; }
  GX_URL* url() const { return url_; }
  void url(GX_URL* u) { url_ = u; }
  GX_Line_Type* line_type() const { return line_type_; }
  void line_type(GX_Line_Type* t) { line_type_ = t; }
  double text_heigh() const { return text_height_; }
  void text_heigh(double h) { text_height_ = h; }
  double text_width_scale() const { return text_width_scale_; }
  void text_width_scale(double s) { text_width_scale_ = s; }
  double text_angle() const { return text_angle_; }
  void text_angle(double a) { text_angle_ = a; }
  double font_oblique_angle() const { return oblique_angle_; }
  void font_oblique_angle(double a) { oblique_angle_ = a; }
  int32_t text_flag() const { return text_flag_; }
  void text_flag(int32_t f) { text_flag_ = f; }
  int32_t font_flag() const { return font_flag_; }
  void font_flag(int32_t f) { font_flag_ = f; }
  // Names are owned copies of any length (a null text sets the empty name).
  const char* text_style_name() const { return text_style_name_.c_str(); }
  void text_style_name(const char* s) { text_style_name_ = s ? s : ""; }
  const char* font_name() const { return font_name_.c_str(); }
  void font_name(const char* s) { font_name_ = s ? s : ""; }
  const char* big_font_name() const { return big_font_name_.c_str(); }
  void big_font_name(const char* s) { big_font_name_ = s ? s : ""; }
  const char* block_name() const { return block_name_.c_str(); }
  void block_name(const char* s) { block_name_ = s ? s : ""; }
  GX_Drawing* drawing() const { return drawing_; }
  void drawing(GX_Drawing* d) { drawing_ = d; }
  // The open block objects are collected into (a block definition of the drawing).
  GX_Object* block() const { return block_; }
  void block(GX_Object* b) { block_ = b; }
  // Opens that block of the drawing for collecting, without a name lookup.
  void start_block(GX_Object* b) { block_ = b; }
  GX_File_IO* file_io() const { return io_; }
  void file_io(GX_File_IO* io) { io_ = io; }
  bool color_by_block() const { return color_by_block_; }
  void color_by_block(bool v) { color_by_block_ = v; }
  bool color_by_layer() const { return color_by_layer_; }
  void color_by_layer(bool v) { color_by_layer_ = v; }

  // Setters the state has no member for: they change nothing.
  bool font_angle(double) { return true; }
  bool font_height(double) { return true; }
  bool closed(char) { return true; }
  bool filled(char) { return true; }
  bool line_fill(unsigned char) { return false; }
  bool line_pattern(int32_t) { return false; }
  bool line_weight(int32_t) { return false; }

  // Collecting objects into the drawing, for hosts that build a drawing through a stream.
  // Block definitions belong to the entity layer, which makes and moves them through these
  // hooks; without hooks only existing blocks can be opened.
  struct Block_Hooks {
    // A new block definition (in no list) with that name, description and base point.
    GX_Object* (*make)(const char* name, const char* description, const Zy_Pt& base);
    // Moves the block's base point (and its transform) to `base`.
    void (*set_base)(GX_Object& block, const Zy_Pt& base);
  };
  static void set_block_hooks(const Block_Hooks* hooks);
  // Opens the drawing's block of that name, or a new one ("Block desc0", the base point)
  // appended to the drawing's blocks. False without a drawing or when none can be made.
  bool start_block(const GX_String& name, const Zy_Pt& base);
  // Rebuilds the open block's display lists and closes it; true.
  bool end_block();
  // False without an open block (or without hooks to move its base).
  bool set_block_base(const Zy_Pt& base);
  // Appends the object to the open block's list, else to the drawing's entity list; a null
  // object or the list's current tail is ignored. Ownership passes to that list.
  void add_object(GX_Object* object);
  // The open block's list, else the drawing's entity list; null without a drawing.
  GX_Object_List* creating_list();

  // Writing. Each writes, through the state's stream, a record for every value that differs
  // from the state (updating the state first). The result is false only when a write failed
  // (the stream keeps the error) or, for write_sync_blk_name, when nothing was written.
  //
  // Before every entity: colour, display width, line scale, width, thickness, line type,
  // then the layer (a null layer or one without a name is not written and the state keeps
  // its layer). The URL is not part of the records.
  bool write_sync_prop(uint32_t color, int32_t display_width, double line_scale, double width,
                       double thickness, GX_Line_Type* line_type, GX_Layer* layer, GX_URL* url);
  // The colour-by-layer and colour-by-block flags; the other four are not recorded.
  bool write_bylayerbyblock(bool color_by_layer, bool color_by_block, bool, bool, bool, bool);
  // A text style's font values. A null font name marks the style name "txt.shx" and a null
  // big-font name "hztxt.shx", so the next real style name is written again.
  bool write_sync_font(double text_height, double text_width_scale, double text_angle,
                       double oblique_angle, int32_t text_flag, int32_t font_flag,
                       const char* style_name, const char* font_name, const char* big_font_name);
  // The block-name record; false for a null name or the state's current name.
  bool write_sync_blk_name(const char* name);

 private:
  bool ok() const;
  bool write_double_record(uint8_t opcode, double v);
  bool write_name_record(uint8_t opcode, const char* name);

  uint32_t color_ = 0;
  int32_t display_width_ = 0;
  double line_scale_ = 1.0;
  double width_ = 1.0;
  double thickness_ = 0.0;
  GX_Layer* layer_ = nullptr;
  GX_URL* url_ = nullptr;
  GX_Line_Type* line_type_ = nullptr;
  double text_height_ = 1.0;
  double text_width_scale_ = 1.0;
  double text_angle_ = 0.0;
  double oblique_angle_ = 0.0;
  int32_t text_flag_ = 0;
  int32_t font_flag_ = 0;
  std::string text_style_name_ = kNoTextStyle;
  std::string font_name_;
  std::string big_font_name_;
  GX_Drawing* drawing_ = nullptr;
  GX_Object* block_ = nullptr;
  GX_File_IO* io_ = nullptr;
  std::string block_name_ = kNoBlock;
  bool color_by_block_ = false;
  bool color_by_layer_ = false;
};

