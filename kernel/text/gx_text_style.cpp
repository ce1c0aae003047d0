/*
 * Keeps a text style: a name, a main and a big font taken from the system resource's font cache,
 * four reals and the flags. Fonts are set by file name through font_lib and big_font_lib, which
 * fall back to the default files. The style travels in two forms: a record of its own, written by
 * serialize and read by materialize and then process, and the rendition state of a stream, through
 * sync_write and sync_read.
 */
#include "kernel/text/gx_text_style.h"

#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/text/gx_text_pieces.h"

using namespace gx_prop;

const char* g_default_fname = "txt.shx";
const char* g_default_big_fname = "gbcbig.shx";
const char* g_missing_glyph_fname = "simsun.ttc";

namespace {

// The letter must match the byte serialize writes first, since it picks the factory that makes the
// object on reading.
GX_Krx_Registration reg_text_style('u', &gx_krx_make<GX_Text_Style>);

constexpr const char* kNoFont = "*no font";

GX_Font_Library* cached_font(const char* file) { return g_system_resource.get_or_load_font(file); }

// Can still give null, when neither the file nor the fallback loads.
GX_Font_Library* font_with_fallback(const char* file, const char* fallback) {
  GX_Font_Library* lib = cached_font(file);
  return lib ? lib : cached_font(fallback);
}

}  // namespace

// Has no fallback, so callers must be ready for null.
GX_Font_Library* gx_missing_glyph_font() { return cached_font(g_missing_glyph_fname); }

namespace {

// The name a style record and the option records carry for a library.
std::string library_name(const GX_Font_Library* lib) { return lib->name().to_cp936(); }

}  // namespace

GX_Text_Style::GX_Text_Style() : name_("*no name") {}

GX_Text_Style::GX_Text_Style(const char* name, const char* font_file, const char* big_font_file,
                             double height, double width_scale, double oblique, double angle,
                             int32_t font_style, int32_t ali_flag)
    : name_(name ? name : "") {
  font_lib(font_file);
  big_font_lib(big_font_file);
  reals_[0] = height;
  reals_[1] = width_scale;
  // The slots do not follow the parameter order: angle goes to slot 2 and oblique to slot 3. The
  // property getters, the records and the sync calls all count on this order.
  reals_[2] = angle;
  reals_[3] = oblique;
  longs_[0] = font_style;
  longs_[1] = ali_flag;
}

GX_Text_Style::GX_Text_Style(const GX_Text_Style& other)
    : GX_Attribute(other),
      name_(other.name_),
      font_lib_(other.font_lib_),
      big_font_lib_(other.big_font_lib_),
      font_name_(other.font_name_),
      gdi_font_(other.gdi_font_) {
  for (int i = 0; i < 4; ++i) {
    reals_[i] = other.reals_[i];
    longs_[i] = other.longs_[i];
  }
}

GX_Text_Style& GX_Text_Style::operator=(const GX_Text_Style& other) {
  if (this == &other) return *this;
  // Called while the old name is still in place; each later change of name_ in this file keeps
  // that order.
  name_changing();
  name_ = other.name_;
  font_lib_ = other.font_lib_;
  big_font_lib_ = other.big_font_lib_;
  for (int i = 0; i < 4; ++i) {
    reals_[i] = other.reals_[i];
    longs_[i] = other.longs_[i];
  }
  font_name_ = other.font_name_;
  gdi_font_ = other.gdi_font_;
  return *this;
}

GX_Text_Style::~GX_Text_Style() = default;

void GX_Text_Style::font_lib(const char* file) {
  // Null keeps the present font. A name that cannot be loaded replaces it with the default one, or
  // with null when that fails too.
  if (file) font_lib_ = font_with_fallback(file, g_default_fname);
}

void GX_Text_Style::big_font_lib(const char* file) {
  if (file) big_font_lib_ = font_with_fallback(file, g_default_big_fname);
}

void GX_Text_Style::load_default() {
  name_changing();
  name_ = "*default";
  font_lib(g_default_fname);
  big_font_lib(g_default_big_fname);
  reals_[0] = 10.0;
  reals_[1] = 1.0;
  reals_[2] = 0.0;
  reals_[3] = 0.0;
  longs_[0] = 0;
  longs_[1] = 0;
}

// Narrower than assignment: the target keeps its own font_name_, gdi_font_ and last two flag
// slots.
void GX_Text_Style::copy_to(GX_Text_Style& other) const {
  if (&other == this) return;
  for (int i = 0; i < 4; ++i) other.reals_[i] = reals_[i];
  other.longs_[0] = longs_[0];
  other.longs_[1] = longs_[1];
  other.font_lib_ = font_lib_;
  other.big_font_lib_ = big_font_lib_;
  other.name_changing();
  other.name_ = name_;
}

// A null target gets a new style, which the caller then has to delete; an existing one is
// overwritten only if it is a text style, otherwise it stays as it is and the result is false.
bool GX_Text_Style::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Text_Style(*this);
    return true;
  }
  auto* t = dynamic_cast<GX_Text_Style*>(target);
  if (!t) return false;
  *t = *this;
  return true;
}

double GX_Text_Style::get_real(int n, int) const {
  switch (n) {
    case prop_text_height: return reals_[0];
    case prop_text_width_scale: return reals_[1];
    case prop_text_angle: return reals_[2];
    case prop_text_oblique: return reals_[3];
    default: return 0.0;
  }
}

void GX_Text_Style::set_real(int32_t n, double value, int32_t) {
  switch (n) {
    case prop_text_height:
      // Zero, negative and NaN heights are ignored and the old height stays; the other reals are
      // taken unchecked.
      if (value > 0.0) reals_[0] = value;
      break;
    case prop_text_width_scale: reals_[1] = value; break;
    case prop_text_angle: reals_[2] = value; break;
    case prop_text_oblique: reals_[3] = value; break;
    default: break;
  }
}

const char* GX_Text_Style::get_string(int n, int) {
  switch (n) {
    case prop_text_font:
      return font_lib_ ? font_lib_->file_name() : "";
    case prop_text_big_font:
      return big_font_lib_ ? big_font_lib_->file_name() : "";
    case prop_table_name:  // the name the drawing's lookups compare
      // The text lives in a member, so the returned pointer holds only until the name is next
      // asked for or the style goes away.
      text_ = name_.to_cp936();
      return text_.c_str();
    default:
      return "";
  }
}

void GX_Text_Style::set_string(int32_t n, const char* value, int32_t) {
  if (n == prop_text_font)
    font_lib(value);
  else if (n == prop_text_big_font)
    big_font_lib(value);
}

GX_Result GX_Text_Style::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t('u')));
  GX_TRY(name_.serialize(io));
  // A TrueType main font is recorded by file name, other fonts by library name. A missing font is
  // written as "*no font", whose leading '*' tells materialize to load nothing.
  std::string main = !font_lib_ ? kNoFont
                     : font_lib_->is_ttf_font() ? std::string(font_lib_->file_name())
                                                : library_name(font_lib_);
  GX_TRY(GX_String(main.c_str()).serialize(io));
  std::string big = big_font_lib_ ? library_name(big_font_lib_) : kNoFont;
  GX_TRY(GX_String(big.c_str()).serialize(io));
  for (double v : reals_) GX_TRY(io.write_double(v));
  // Only the first two flag slots are in the record; materialize reads the same two.
  GX_TRY(io.write(longs_[0]));
  return io.write(longs_[1]);
}

GX_Result GX_Text_Style::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_String name, main, big;
  // Everything is read into locals and checked first, so a short record or a NaN or infinite real
  // leaves the style unchanged.
  double reals[4];
  int32_t style = 0, align = 0;
  GX_TRY(name.materialize(io));
  GX_TRY(main.materialize(io));
  GX_TRY(big.materialize(io));
  for (double& v : reals) GX_TRY(io.read_double(v));
  GX_TRY(io.read(style));
  GX_TRY(io.read(align));
  for (double v : reals)
    if (!std::isfinite(v)) return gx_result::corrupt_data;
  name_changing();
  name_ = name;
  std::string m = main.to_cp936(), b = big.to_cp936();
  // An empty name or one starting with '*' keeps the font the style already has, rather than
  // clearing it.
  if (!m.empty() && m[0] != '*') font_lib(m.c_str());
  if (!b.empty() && b[0] != '*') big_font_lib(b.c_str());
  for (int i = 0; i < 4; ++i) reals_[i] = reals[i];
  longs_[0] = style;
  longs_[1] = align;
  return gx_result::ok;
}

GX_Result GX_Text_Style::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing())
    if (d->text_style_list().get_tail() != this) d->text_style_list().add_tail(this);
  return gx_result::ok;
}

GX_Result GX_Text_Style::sync_write(GX_File_IO& io) const {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  std::string style = name_.to_cp936();
  // Unlike in serialize, a missing main font goes out as the default file name; a missing big font
  // goes out as null.
  std::string main = font_lib_ ? library_name(font_lib_) : std::string(g_default_fname);
  std::string big = big_font_lib_ ? library_name(big_font_lib_) : std::string();
  // The alignment flag, slot 1, is passed before the font style, slot 0; sync_read puts them back
  // as text_flag and font_flag.
  state->write_sync_font(reals_[0], reals_[1], reals_[2], reals_[3], longs_[1], longs_[0],
                         style.c_str(), main.c_str(), big_font_lib_ ? big.c_str() : nullptr);
  return gx_result::ok;
}

GX_Result GX_Text_Style::sync_read(const GX_Opcode&, GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  // The drawing's style of that name is only the starting point and supplies the name; the
  // rendition's own values are laid over it afterwards, so this copy must come first.
  if (GX_Drawing* d = io.drawing())
    if (auto* s = dynamic_cast<GX_Text_Style*>(d->find_text_style(state->text_style_name()))) {
      // If the style found is the shared default, the lock keeps other threads from changing or
      // dropping it during the copy; it is released at the end of this block.
      auto hold = gx_hold_if_default_text_style(s);
      s->copy_to(*this);
    }
  reals_[0] = state->text_heigh();
  reals_[1] = state->text_width_scale();
  reals_[2] = state->text_angle();
  reals_[3] = state->font_oblique_angle();
  longs_[0] = state->font_flag();
  longs_[1] = state->text_flag();
  // A null font name leaves the font copied from the named style in place.
  font_lib(state->font_name());
  big_font_lib(state->big_font_name());
  return gx_result::ok;
}

// The result points into `scratch`, so it holds only while the caller keeps that string unchanged.
// Null comes back for no style, a property other than the two fonts, or a font that is not set.
const char* gx_style_font_name(const GX_Text_Style* style, int32_t prop, std::string& scratch) {
  if (!style) return nullptr;
  const GX_Font_Library* lib = prop == prop_text_font       ? style->font_lib()
                               : prop == prop_text_big_font ? style->big_font_lib()
                                                            : nullptr;
  if (!lib) return nullptr;
  scratch = library_name(lib);
  return scratch.c_str();
}
