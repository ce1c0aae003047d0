/*
 * Keeps the attribute state of a KRX stream in step with the records written to it, and directs
 * newly built objects into the right list of the drawing. The write functions compare incoming
 * values with the state, store a changed one and then emit an opcode byte followed by the value,
 * so an unchanged attribute costs no bytes. Results of single writes are dropped there; the
 * stream's error is read once at the end through ok(). On the collecting side, start_block,
 * add_object and end_block share block_ as the open block, and opening one by name needs a
 * drawing.
 */
#include "kernel/core/krx/gx_fifo_rendition.h"

#include <cstring>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_string.h"

namespace {

// One table serves every rendition in the process. Only the pointer is stored, so the table must
// live as long as blocks may be made or moved.
const GX_FIFO_Rendition::Block_Hooks* g_block_hooks = nullptr;

// Doubles differ when one is less or greater; a NaN never differs.
bool differs(double a, double b) { return a < b || a > b; }

}  // namespace

// Assigning a freshly built object also covers members added later, provided they have a default
// initialiser. The open block is dropped too; only the drawing and the stream are carried over.
void GX_FIFO_Rendition::reset() {
  GX_FIFO_Rendition fresh(drawing_);
  fresh.io_ = io_;
  *this = fresh;
}

bool GX_FIFO_Rendition::ok() const { return io_ && io_->error() == gx_result::ok; }

bool GX_FIFO_Rendition::write_double_record(uint8_t opcode, double v) {
  if (!io_) return false;
  io_->write(opcode);
  io_->write_double(v);
  return ok();
}

bool GX_FIFO_Rendition::write_name_record(uint8_t opcode, const char* name) {
  if (!io_) return false;
  io_->write(opcode);
  GX_String(name ? name : "").serialize(*io_);
  return ok();
}

bool GX_FIFO_Rendition::write_sync_prop(uint32_t color, int32_t display_width, double line_scale,
                                        double width, double thickness, GX_Line_Type* line_type,
                                        GX_Layer* layer, GX_URL*) {
  if (!io_) return false;
  if (color != color_) {
    color_ = color;
    io_->write(uint8_t(0x03));
    io_->write(color);
  }
  if (display_width != display_width_) {
    display_width_ = display_width;
    io_->write(uint8_t('h'));
    io_->write(display_width);
  }
  // A NaN scale counts as unchanged: no record is written and the state keeps its last number. The
  // same holds for the other doubles.
  if (differs(line_scale, line_scale_)) {
    line_scale_ = line_scale;
    write_double_record('i', line_scale);
  }
  if (differs(width, width_)) {
    width_ = width;
    write_double_record('j', width);
  }
  if (differs(thickness, thickness_)) {
    thickness_ = thickness;
    write_double_record('n', thickness);
  }
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  // Line types are compared by pointer, not by name. A change to null, or a missing link to look
  // names up, is recorded as an empty name.
  if (line_type != line_type_) {
    line_type_ = line_type;
    write_name_record('7', line_type && link ? link->line_type_name(*line_type) : "");
  }
  // A layer without a name could not be found again by the reader; keep the previous one.
  if (layer && layer != layer_ && link) {
    // layer_ moves only once a usable name is found, so a nameless layer is looked up again on the
    // next call.
    const char* name = link->layer_name(*layer);
    if (name && *name) {
      layer_ = layer;
      write_name_record('x', name);
    }
  }
  return ok();
}

bool GX_FIFO_Rendition::write_bylayerbyblock(bool color_by_layer, bool color_by_block, bool, bool,
                                             bool, bool) {
  if (!io_) return false;
  // Both flags start as false, so a first call with false, false writes nothing.
  if (color_by_layer != color_by_layer_) {
    color_by_layer_ = color_by_layer;
    io_->write(uint8_t('='));
    io_->write(uint8_t(color_by_layer ? 1 : 0));
  }
  if (color_by_block != color_by_block_) {
    color_by_block_ = color_by_block;
    io_->write(uint8_t('<'));
    io_->write(uint8_t(color_by_block ? 1 : 0));
  }
  return ok();
}

bool GX_FIFO_Rendition::write_sync_font(double text_height, double text_width_scale,
                                        double text_angle, double oblique_angle,
                                        int32_t text_flag, int32_t font_flag,
                                        const char* style_name, const char* font_name,
                                        const char* big_font_name) {
  if (!io_) return false;
  if (differs(text_height, text_height_)) {
    text_height_ = text_height;
    write_double_record('H', text_height);
  }
  if (differs(text_width_scale, text_width_scale_)) {
    text_width_scale_ = text_width_scale;
    write_double_record('K', text_width_scale);
  }
  if (differs(text_angle, text_angle_)) {
    text_angle_ = text_angle;
    write_double_record('d', text_angle);
  }
  if (differs(oblique_angle, oblique_angle_)) {
    oblique_angle_ = oblique_angle;
    write_double_record('A', oblique_angle);
  }
  if (text_flag != text_flag_) {
    text_flag_ = text_flag;
    io_->write(uint8_t('b'));
    io_->write(text_flag);
  }
  if (font_flag != font_flag_) {
    font_flag_ = font_flag;
    io_->write(uint8_t('o'));
    io_->write(font_flag);
  }
  // A null style name clears the state without a record. The next non-empty name is then written
  // even if it equals the last one recorded.
  if (!style_name) {
    text_style_name_.clear();
  } else if (text_style_name_ != style_name) {
    text_style_name_ = style_name;
    write_name_record('w', style_name);
  }
  // The placeholder style names below make the next real style name differ, so its record
  // is written again; the reader's state follows every record, so both stay in step.
  if (!font_name) {
    // With style "A" and a null font, the 'w' record for "A" goes out above and the state then
    // becomes "txt.shx", so repeating the call writes "A" again. If both fonts are null,
    // "hztxt.shx" is what remains.
    text_style_name_ = "txt.shx";
  } else if (font_name_ != font_name) {
    font_name_ = font_name;
    write_name_record(0x06, font_name);
  }
  if (!big_font_name) {
    text_style_name_ = "hztxt.shx";
  } else if (big_font_name_ != big_font_name) {
    big_font_name_ = big_font_name;
    write_name_record(0x0C, big_font_name);
  }
  return ok();
}

bool GX_FIFO_Rendition::write_sync_blk_name(const char* name) {
  // The null test has to come before the comparison, because comparing a std::string with a null
  // pointer is undefined.
  if (!name || !io_ || block_name_ == name) return false;
  block_name_ = name;
  write_name_record('J', name);
  return ok();
}

void GX_FIFO_Rendition::set_block_hooks(const Block_Hooks* hooks) { g_block_hooks = hooks; }

// The name is matched as CP936 bytes and the first match wins. The base point is used only for a
// new block; an existing one keeps its own until set_block_base moves it. On failure the block
// that was open before stays open.
bool GX_FIFO_Rendition::start_block(const GX_String& name, const Zy_Pt& base) {
  if (!drawing_) return false;
  std::string text = name.to_cp936();
  GX_Object* block = nullptr;
  for (GX_Object* b = drawing_->block_list().get_head(); b && !block; b = b->next()) {
    const char* n = gx_table_name(b);
    if (n && text == n) block = b;
  }
  if (!block) {
    if (!g_block_hooks || !g_block_hooks->make) return false;
    block = g_block_hooks->make(text.c_str(), "Block desc0", base);
    if (!block) return false;
    // The hook returns a block that is in no list; appending it makes it part of the drawing and
    // lets the next lookup find it.
    drawing_->block_list().add_tail(block);
  }
  block_ = block;
  return true;
}

bool GX_FIFO_Rendition::end_block() {
  // The rebuild needs block_, so it is cleared only afterwards. With no block open, the call does
  // nothing.
  if (block_)
    if (GX_Entity_Link* link = GX_Entity_Link::get()) link->build_block(*block_, nullptr);
  block_ = nullptr;
  return true;
}

bool GX_FIFO_Rendition::set_block_base(const Zy_Pt& base) {
  if (!block_ || !g_block_hooks || !g_block_hooks->set_base) return false;
  g_block_hooks->set_base(*block_, base);
  return true;
}

GX_Object_List* GX_FIFO_Rendition::creating_list() {
  // If there is no entity link, or the block has no entity list, objects go to the drawing's own
  // list instead.
  if (block_)
    if (GX_Entity_Link* link = GX_Entity_Link::get())
      if (GX_Object_List* list = link->block_entities(*block_)) return list;
  return drawing_ ? &drawing_->object_list() : nullptr;
}

void GX_FIFO_Rendition::add_object(GX_Object* object) {
  GX_Object_List* list = creating_list();
  // Only an immediate repeat is caught, so the caller must not pass an object that sits earlier in
  // the list. On this early return the list has not taken the object over.
  if (!object || !list || list->get_tail() == object) return;
  list->add_tail(object);
}
