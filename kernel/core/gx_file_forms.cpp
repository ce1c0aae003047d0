// The KRX file forms of the object-model classes: strings, extension bytes, property lists,
// the URL record and the per-entity extension block. Every count read from a file is checked
// against a cap and the bytes left before anything is sized from it.

#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_rendition.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/gx_url.h"
#include "kernel/core/gx_xdata.h"
#include "platform/codec.h"
#include "platform/ui_service.h"

namespace {

// The file format version this kernel writes.
constexpr int32_t kCurrentVersion = 475;

GX_Result write_bytes(GX_File_IO& io, const std::string& bytes) {
  GX_TRY(io.write(int32_t(bytes.size())));
  if (bytes.empty()) return gx_result::ok;
  return io.write(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()));
}

void report_read_error(GX_File_IO& io) {
  static const std::string text = zy::utf8_to_cp936("文件读取出错!");
  static const std::string caption = zy::utf8_to_cp936("出错");
  io.report_damage(text.c_str(), caption.c_str(), MB_OK);
}

int32_t read_version(GX_File_IO& io) {
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  if (io.drawing() && link) {
    int32_t v = link->read_version(*io.drawing());
    if (v > 0) return v;
  }
  return kCurrentVersion;
}

}  // namespace

// ---- GX_String ----

GX_Result GX_String::serialize(GX_File_IO& io, char) const {
  // The file carries 8-bit text only; wide text goes out in the kernel's code page.
  return write_bytes(io, to_cp936());
}

GX_Result GX_String::materialize(GX_File_IO& io) {
  int32_t n = 0;
  GX_TRY(io.read(n));
  if (n == 0) return gx_result::ok;
  if (n < 0 || n > kMaxFileLength) return gx_result::corrupt_data;
  GX_TRY(io.check_count(n, 1));
  auto bytes = std::make_unique<char[]>(size_t(n));
  GX_TRY(io.read(n, bytes.get()));
  set(n, bytes.get());
  return gx_result::ok;
}

// ---- GX_Xdata ----

GX_Result GX_Xdata::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint32_t(size_)));
  if (size_ == 0) return gx_result::ok;
  return io.write(int(size_), reinterpret_cast<const unsigned char*>(buffer_.get()));
}

GX_Result GX_Xdata::materialize(const GX_Opcode*, GX_File_IO& io) {
  uint32_t n = 0;
  GX_TRY(io.read(n));
  if (n == 0) return gx_result::ok;
  if (n > kMaxFileSize) return gx_result::corrupt_data;
  GX_TRY(io.check_count(int64_t(n), 1));
  auto bytes = std::make_unique<char[]>(n);
  GX_TRY(io.read(int(n), bytes.get()));
  buffer(bytes.get(), int(n));
  return gx_result::ok;
}

// ---- GX_Prop_List ----

GX_Result GX_Prop_List::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(int32_t(size())));
  for (GX_Prop_Node* p = head_; p; p = p->next()) {
    GX_TRY(io.write(int32_t(p->type())));
    for (const char* text :
         {p->name(), p->title(), p->val(), p->min_val(), p->max_val(), p->steq_val()})
      GX_TRY(GX_String(text).serialize(io));
  }
  return gx_result::ok;
}

GX_Result GX_Prop_List::materialize(GX_File_IO& io) {
  int32_t count = 0;
  GX_TRY(io.read(count));
  if (count <= 0) return gx_result::ok;
  // Each node takes at least a type and six empty strings.
  if (count > kMaxFileCount || io.check_count(count, 4 * 7) != gx_result::ok) {
    report_read_error(io);
    return gx_result::corrupt_data;
  }
  // Nodes are gathered apart and appended only when all of them were read.
  GX_Prop_List read;
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    GX_String texts[6];
    GX_Result r = io.read(type);
    for (int k = 0; k < 6 && r == gx_result::ok; ++k) r = texts[k].materialize(io);
    if (r != gx_result::ok) {
      report_read_error(io);
      return r;
    }
    read.add(texts[0].ascii(), texts[1].ascii(), texts[2].ascii(), type, texts[3].ascii(),
             texts[4].ascii(), texts[5].ascii());
  }
  while (GX_Prop_Node* p = read.head_) {
    read.unlink(p);
    append(p);
  }
  return gx_result::ok;
}

// ---- GX_URL ----

GX_Result GX_URL::serialize(GX_File_IO& io) const {
  GX_TRY(io.dump_delayed_drawable());
  // Pending changes are settled before the record; none of them writes anything.
  GX_Rendition& desired = io.desired_rendition();
  if (desired.second_mask() != 0) desired.set_second_mask(0);
  if (desired.pending_mask() & GX_Rendition::kUrlBit) {
    desired.clear_pending(GX_Rendition::kUrlBit);
    GX_TRY(desired.flush(io, GX_Rendition::kUrlBit));
  }
  GX_TRY(io.write_tab_level());
  GX_TRY(io.write("(URL"));
  return io.write(")");
}

// ---- the entity extension block ----

GX_Result GX_Drawable::save_xdata(GX_File_IO& io) {
  if (GX_URL* url = general_.url()) {
    GX_TRY(io.write(uint8_t(1)));
    GX_TRY(url->display_name().serialize(io));
    GX_TRY(url->current_address().serialize(io));
  } else {
    GX_TRY(io.write(uint8_t(0)));
  }
  GX_TRY(io.write(uint8_t(general_.flag())));
  GX_TRY(io.write(build_save_flag()));
  if (save_flag_ & bit_system_id) GX_TRY(io.write(system_id_));
  if (save_flag_ & bit_user_id) GX_TRY(io.write(user_id()));
  const Side& s = side_or_default();
  if (save_flag_ & bit_string) GX_TRY(s.string.serialize(io));
  if (save_flag_ & bit_real_val) GX_TRY(io.write_double(s.real_val));
  if (save_flag_ & bit_xdata) GX_TRY(s.xdata.serialize(io));
  if (general_.fill_color() != -1) {
    std::string value = std::to_string(general_.fill_color());
    GX_Prop_List& props = prop_list();
    if (props.find_prop_node("*FILL_COLOR"))
      props.set_prop("*FILL_COLOR", "", value.c_str(), 1, "", "", "");
    else
      props.add("*FILL_COLOR", "", value.c_str(), 1, "", "", "");
  }
  GX_TRY(side_or_default().prop_list.serialize(io));
  if (const GX_Fill* f = fill()) {
    GX_TRY(io.write(uint8_t(1)));
    GX_TRY(io.write(int32_t(f->color())));
    return io.write(int32_t(f->alpha()));
  }
  return io.write(uint8_t(0));
}

GX_Result GX_Drawable::read_xdata(const GX_Opcode& op, GX_File_IO& io) {
  const int32_t version = read_version(io);
  if (version >= 454) {
    uint8_t has_url = 0;
    GX_TRY(io.read(has_url));
    if (has_url == 1) {
      GX_String name, address;
      GX_TRY(name.materialize(io));
      GX_TRY(address.materialize(io));
      GX_URL* url = general_.get_enable_url();
      url->display_name() = name;
      url->current_address() = address;
    }
  }
  uint8_t flag = 0;
  GX_TRY(io.read(flag));
  // Older files carried no reliable visible bit. Newer ones hold the entity's hidden, locked,
  // frozen, plot and disabled state, which a reload must not lose.
  general_.flag(version < 458 ? uint8_t(flag | GX_General::flag_visible) : flag);
  uint32_t saved = 0;
  GX_TRY(io.read(saved));
  save_flag(saved);
  if (saved & bit_system_id) GX_TRY(io.read(system_id_));
  if (saved & bit_user_id) {
    uint32_t id = 0;
    GX_TRY(io.read(id));
    user_id(id);
  }
  if (saved & bit_string) GX_TRY(string().materialize(io));
  if (saved & bit_real_val) {
    double v = 0.0;
    GX_TRY(io.read_double(v));
    real_val(v);
  }
  if (saved & bit_xdata) GX_TRY(xdata().materialize(&op, io));
  if (version >= 456) {
    // A property list that cannot be read leaves the stream misaligned: stop here. Most
    // entities carry none, so an empty one is read without making the side block.
    if (Side* s = side_ptr()) {
      GX_TRY(s->prop_list.materialize(io));
    } else {
      GX_Prop_List read;
      GX_TRY(read.materialize(io));
      if (!read.is_empty()) read.copy_to(prop_list());
    }
    int32_t fill_color = -1;
    if (const char* v = side_or_default().prop_list.get_val("*FILL_COLOR")) {
      int32_t parsed = 0;
      auto res = std::from_chars(v, v + std::strlen(v), parsed);
      if (res.ec == std::errc()) fill_color = parsed;
    }
    general_.fill_color(fill_color);
  }
  if (version >= 472) {
    uint8_t has_fill = 0;
    GX_TRY(io.read(has_fill));
    if (has_fill) {
      int32_t color = 0, alpha = 0;
      GX_TRY(io.read(color));
      GX_TRY(io.read(alpha));
      create_fill(color, int16_t(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)));
    }
  }
  return gx_result::ok;
}
