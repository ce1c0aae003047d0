// The KRX file forms of the drawing-database records: the drawing information ('s'), layers
// ('y') and layer names ('x', 0x18), line types (0x11) and line-type names ('7'). Every count
// read from a file is checked against the data left before anything is sized from it.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "kernel/core/krx/gx_opcode.h"
#include "platform/codec.h"

namespace {

// A reader's layer starts as "layer0" in white until its operands are read.
std::unique_ptr<GX_Object> make_layer() {
  // A failed allocation gives a null object here, not an exception, so the colour is set only
  // behind the null test.
  std::unique_ptr<GX_Object> l(new (std::nothrow) GX_Layer());
  if (l) static_cast<GX_Layer*>(l.get())->color(0xFFFFFF);
  return l;
}

// Each registration ties the first byte of a record to the maker of its object while the library
// loads. The byte must match the one serialize writes first, or saved records come back as another
// kind. Layer names answer to two bytes, 'x' and 0x18, but a save writes only 'x'.
GX_Krx_Registration reg_info('s', &gx_krx_make<GX_Drawing_Info>);
GX_Krx_Registration reg_layer('y', &make_layer);
GX_Krx_Registration reg_layer_name('x', &gx_krx_make<GX_Layer_Name>);
GX_Krx_Registration reg_layer_name_old(0x18, &gx_krx_make<GX_Layer_Name>);
GX_Krx_Registration reg_line_type(0x11, &gx_krx_make<GX_Line_Type>);
GX_Krx_Registration reg_ltype_name('7', &gx_krx_make<GX_Ltype_Name>);

// The drawing's tables are searched in CP936 bytes, so a name from a record, which may be wide
// text, passes through here before a lookup.
std::string text_of(const GX_String& s) { return s.to_cp936(); }

}  // namespace

// ---------------------------------------------------------------- layers

// Line type, line scale and thickness have no place in the record (see the header), nor
// has the plot-style name: a field more would break every reader of the record, so it is
// counted among what the save could not keep.
GX_Result GX_Layer::serialize(GX_File_IO& io) const {
  if (!plot_style_.empty()) gx_krx_drop(io, "layer plot style name");
  // The record holds the RGB only: read back, a true colour equal to a palette entry is that entry.
  if (true_colour_) gx_krx_drop(io, "layer true colour (its RGB is kept)");
  // Field order and widths are the format: name, 16-bit id, 8-bit flag, 16-bit width, 32-bit
  // colour. materialize reads the same row without the leading byte, which has already been used
  // to pick the class.
  GX_TRY(io.write(uint8_t('y')));
  GX_TRY(name_.serialize(io));
  GX_TRY(io.write(uint16_t(id_)));
  GX_TRY(io.write(uint8_t(flag_)));
  GX_TRY(io.write(int16_t(width_)));
  return io.write(uint32_t(color_));
}

// Everything is read into locals and stored only once the last read has succeeded, so a record cut
// short leaves the layer as it was. An empty name keeps the present one; the other four fields are
// always replaced.
GX_Result GX_Layer::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_String name;
  uint16_t id = 0;
  uint8_t flag = 0;
  int16_t width = 0;
  uint32_t color = 0;
  GX_TRY(name.materialize(io));
  GX_TRY(io.read(id));
  GX_TRY(io.read(flag));
  GX_TRY(io.read(width));
  GX_TRY(io.read(color));
  if (!name.empty()) name_ = name;
  id_ = id;
  flag_ = flag;
  width_ = width;
  color_ = color;
  return gx_result::ok;
}

// Files the finished layer in the drawing's table. The tail test keeps a second call for the same
// record from linking the layer twice in a row.
GX_Result GX_Layer::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (d->layer_list().get_tail() != this) d->layer_list().add_tail(this);
  return gx_result::ok;
}

// The record is a bare name, not the id or the layer's data; process turns it back into a layer of
// the drawing being read.
GX_Result GX_Layer_Name::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t('x')));
  return name_.serialize(io);
}

GX_Result GX_Layer_Name::materialize(const GX_Opcode&, GX_File_IO& io) {
  return name_.materialize(io);
}

// Makes the named layer the current one of the reading state. The layer's own 'y' record must have
// been processed before, since this only searches the table: an unknown name, or no drawing, sets
// null and the read goes on.
GX_Result GX_Layer_Name::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  GX_Drawing* d = io.drawing();
  std::string name = text_of(name_);
  state->layer(d ? d->find_layer(name.c_str()) : nullptr);
  return gx_result::ok;
}

// ---------------------------------------------------------------- line types

GX_Result GX_Line_Type::serialize(GX_File_IO& io) const {
  // Three texts come first, then a 16-bit count and that many nodes of nine fields each.
  // materialize depends on this order, field by field.
  GX_TRY(io.write(uint8_t(0x11)));
  GX_TRY(GX_String(name_.c_str()).serialize(io));
  GX_TRY(GX_String(desc_.c_str()).serialize(io));
  GX_TRY(GX_String(data_.c_str()).serialize(io));
  int count = loop_.count();
  // The count has 16 bits in the record: 65536 nodes would be written as 0 and their data then
  // read as the next record, so the save fails instead.
  if (count > 0xFFFF) return gx_result::usage_error;
  GX_TRY(io.write(uint16_t(count)));
  const GX_Linetype_Node* n = loop_.head();
  // The count just written also bounds the walk, so the record never holds more nodes than it
  // announces, whatever next() returns after the last one.
  for (int i = 0; i < count && n; ++i, n = n->next()) {
    GX_TRY(io.write_double(n->val()));
    GX_TRY(io.write(int16_t(n->complexshapecode())));
    GX_TRY(io.write_double(n->scale()));
    GX_TRY(io.write_double(n->rotang()));
    GX_TRY(io.write_double(n->xoffset()));
    GX_TRY(io.write_double(n->yoffset()));
    GX_TRY(io.write(int16_t(n->shape_flag())));
    GX_TRY(io.write(uint16_t(n->stroffset())));
    GX_TRY(GX_String(n->string()).serialize(io));
  }
  return gx_result::ok;
}

// Builds the whole pattern aside and changes the line type only after every read has succeeded. An
// early return frees the nodes made so far and leaves the present name, texts and pattern alone.
GX_Result GX_Line_Type::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_String name, desc, data;
  GX_TRY(name.materialize(io));
  GX_TRY(desc.materialize(io));
  GX_TRY(data.materialize(io));
  uint16_t count = 0;
  GX_TRY(io.read(count));
  // Each node takes at least 50 bytes (six doubles, three 16-bit values, an empty text).
  GX_TRY(io.check_count(count, 50));
  std::vector<std::unique_ptr<GX_Linetype_Node>> nodes;
  // Must follow check_count: the count comes from the file, and a damaged one would otherwise size
  // the memory.
  nodes.reserve(count);
  double length = 0.0;
  for (int i = 0; i < count; ++i) {
    double value = 0, scale = 0, rotation = 0, x = 0, y = 0;
    int16_t code = 0, shape_flag = 0;
    uint16_t str_offset = 0;
    GX_String text;
    GX_TRY(io.read_double(value));
    GX_TRY(io.read(code));
    GX_TRY(io.read_double(scale));
    GX_TRY(io.read_double(rotation));
    GX_TRY(io.read_double(x));
    GX_TRY(io.read_double(y));
    GX_TRY(io.read(shape_flag));
    GX_TRY(io.read(str_offset));
    GX_TRY(text.materialize(io));
    // The constructor takes its arguments in another order than the record: the shape code, read
    // second, is passed last.
    auto node = std::make_unique<GX_Linetype_Node>(value, scale, rotation, x, y, shape_flag, code);
    node->string(text_of(text).c_str());
    nodes.push_back(std::move(node));
    // The pattern length is the sum of the absolute values, as gaps may be negative: 0.5, -0.25, 0
    // gives 0.75. A value that is infinite or not a number is left out, since one of them would
    // spoil the whole sum.
    if (std::isfinite(value)) length += std::fabs(value);
  }
  // An empty text in the record means no new value, so the text already there stays.
  if (!name.empty()) this->name(text_of(name).c_str());
  if (!desc.empty()) this->desc(text_of(desc).c_str());
  if (!data.empty()) this->data(text_of(data).c_str());
  // The old pattern goes before the new nodes are added, so materializing twice does not join two
  // patterns. release() passes each node from the vector to the loop, and the length is stored
  // with the nodes it was summed from.
  loop_.clear();
  for (auto& n : nodes) loop_.add(n.release());
  pattern_length_ = length;
  return gx_result::ok;
}

// Same filing rule as for layers: the line type joins its table unless it is already the last
// entry.
GX_Result GX_Line_Type::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (d->line_type_list().get_tail() != this) d->line_type_list().add_tail(this);
  return gx_result::ok;
}

GX_Result GX_Ltype_Name::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t('7')));
  return name_.serialize(io);
}

GX_Result GX_Ltype_Name::materialize(const GX_Opcode&, GX_File_IO& io) {
  return name_.materialize(io);
}

// Unlike a layer name, this can change the drawing: a name missing from its table is looked for in
// the system resource and copied in. An empty name sets no line type and skips that search.
GX_Result GX_Ltype_Name::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  GX_Drawing* d = io.drawing();
  std::string name = text_of(name_);
  state->line_type(d && !name.empty() ? d->find_or_adopt_line_type(name.c_str()) : nullptr);
  return gx_result::ok;
}

// ---------------------------------------------------------------- drawing information

GX_Result GX_Drawing_Info::serialize(GX_File_IO& io) const {
  // A save may run without a drawing; counts and the top id are then written as 0 and the file
  // name as empty, so that the record keeps its shape.
  GX_Drawing* d = io.drawing();
  int32_t total = d ? d->get_objs_count() : 0;
  if (d) {
    static const std::string message = zy::utf8_to_cp936("保存文件...");
    d->progress().start(message.c_str(), total);
  }
  GX_TRY(io.write(uint8_t('s')));
  GX_TRY(io.write(uint16_t(major_)));
  GX_TRY(io.write(uint16_t(minor_)));
  for (const GX_String& t : texts_) GX_TRY(t.serialize(io));
  // The setting decides this one bit at each save and the other bits stay: with the setting off, a
  // flag that had it set is written without it.
  uint8_t flag = gx_context::settings().get_bool_val(gx_setting::flag_save_display_nodes)
                     ? uint8_t(flag_ | flag_save_display_node)
                     : uint8_t(flag_ & ~flag_save_display_node);
  // The record in memory takes the written flag too, so that it agrees with the file after the
  // save.
  const_cast<GX_Drawing_Info*>(this)->flag_ = flag;
  // Eight bits of flag travel in a 32-bit field; the reader cuts it back to eight.
  GX_TRY(io.write(int32_t(flag)));
  GX_TRY((d ? d->filename() : GX_String()).serialize(io));
  GX_TRY(io.write(int32_t(d ? d->object_list().count() : 0)));
  GX_TRY(io.write(int32_t(d ? d->max_system_id() : 0)));
  // Without a view to ask, the corners the record holds are written.
  GX_TRY(io.write_position(max_lt_));
  GX_TRY(io.write_position(max_rb_));
  GX_TRY(io.write_position(draw_lt_));
  GX_TRY(io.write_position(draw_rb_));
  GX_TRY(io.write(total));
  return props_.serialize(io);
}

GX_Result GX_Drawing_Info::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  // The file's version decides which fields exist: corners from 462, the object total from 471,
  // properties from 472. A file of version 471 thus has corners and total but no properties.
  // Reading a field the version lacks would eat bytes of the next record.
  const int32_t version = GX_Krx_Stream::version_of(io);
  GX_TRY(io.read(major_));
  GX_TRY(io.read(minor_));
  for (GX_String& t : texts_) GX_TRY(t.materialize(io));
  int32_t flag = 0;
  GX_TRY(io.read(flag));
  flag_ = uint8_t(flag);
  // Read only to move past it: the drawing keeps the file name it already has. The entity count
  // below is passed over in the same way.
  GX_String file_name;
  GX_TRY(file_name.materialize(io));
  int32_t entities = 0, max_id = 0;
  GX_TRY(io.read(entities));
  GX_TRY(io.read(max_id));
  if (version > 461) {
    GX_TRY(io.read_position(max_lt_));
    GX_TRY(io.read_position(max_rb_));
    GX_TRY(io.read_position(draw_lt_));
    GX_TRY(io.read_position(draw_rb_));
  }
  if (version > 470) {
    int32_t total = 0;
    GX_TRY(io.read(total));
    if (d) {
      static const std::string message = zy::utf8_to_cp936("载入文件...");
      d->progress().start(message.c_str(), total);
    }
  }
  if (version > 471) GX_TRY(props_.materialize(io));
  // With no drawing there is nowhere to copy to, and the drawing's own record already holds what
  // was just read.
  if (!d || &d->drawing_info() == this) return gx_result::ok;
  GX_Drawing_Info& own = d->drawing_info();
  // Everything the record carries is kept, so a reload gives the drawing it was saved from.
  own.major_ = major_;
  own.minor_ = minor_;
  for (int i = 0; i < 8; ++i) own.texts_[i] = texts_[i];
  own.flag_ = flag_;
  // The id counter is only raised. If the drawing has already given out 800 and the file says 500,
  // it stays at 800, or new objects would repeat ids in use.
  if (max_id > 0 && max_id > d->max_system_id()) d->max_system_id(max_id);
  // Older files carry no corners, so the drawing's own are left rather than overwritten with
  // values that were never read.
  if (version > 461) {
    own.max_lt_ = max_lt_;
    own.max_rb_ = max_rb_;
    own.draw_lt_ = draw_lt_;
    own.draw_rb_ = draw_rb_;
  }
  return gx_result::ok;
}

// The properties reach the drawing here, not in materialize, which copies the plain fields. The
// drawing's own record is skipped, as it would be copied onto itself.
GX_Result GX_Drawing_Info::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (&d->drawing_info() != this) prop_list().copy_to(d->drawing_info().prop_list());
  return gx_result::ok;
}

// ---------------------------------------------------------------- older-notation texts

GX_Result GX_Informational::serialize(GX_File_IO& io, const char* tag) const {
  // An empty text leaves no trace in the file, not even its tag.
  if (text_.empty()) return gx_result::ok;
  // A drawable still held back by the stream has to go out first, or this text would land ahead of
  // it.
  GX_TRY(io.dump_delayed_drawable());
  GX_TRY(io.write_tab_level());
  GX_TRY(io.write("("));
  GX_TRY(io.write(tag ? tag : ""));
  GX_TRY(io.write(uint8_t(' ')));
  GX_TRY(text_.serialize(io));
  return io.write(")");
}

// The operands are not read here; the call only accepts an opcode at the first level of
// parentheses.
GX_Result GX_Informational::materialize(const GX_Opcode& op, GX_File_IO&) {
  return op.paren_level() == 1 ? gx_result::ok : gx_result::corrupt_data;
}

// Layouts have no record in the file (a save does not write them).
GX_Result GX_Layout::serialize(GX_File_IO&) const { return gx_result::internal_error; }
GX_Result GX_Layout::materialize(const GX_Opcode&, GX_File_IO&) {
  return gx_result::internal_error;
}
GX_Result GX_Layout::process(GX_File_IO&) { return gx_result::internal_error; }
