#include "kernel/text/gx_dim_style.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"

namespace {

GX_Krx_Registration reg_dim_style('Q', &gx_krx_make<GX_Dim_Style>);

// The flags that start out set; the others start cleared.
constexpr int kFlagsOn[] = {gx_dim::flag_unassigned_3, gx_dim::flag_unassigned_10, gx_dim::DIMSOXD,
                            gx_dim::DIMTOH};

// The show flags are stored as 1 for true and 2 for false; only 1 reads as true.
uint8_t flag_byte(bool v) { return v ? 1 : 2; }

// All a text style holds, the angle and height aside.
bool same_but_pose(const GX_Text_Style& a, const GX_Text_Style& b) {
  return a.font_lib() == b.font_lib() && a.big_font_lib() == b.big_font_lib() &&
         a.width_scale() == b.width_scale() && a.oblique_angle() == b.oblique_angle() &&
         a.font_style() == b.font_style() && a.ali_flag() == b.ali_flag() &&
         a.use_gdi() == b.use_gdi() && a.fixed_height() == b.fixed_height() &&
         a.name() == b.name() && std::string_view(a.font_name()) == b.font_name() &&
         a.gdi_font() == b.gdi_font();
}

}  // namespace

GX_Dim_Style::GX_Dim_Style() {
  using namespace gx_setting;
  const GX_System_Setting& s = gx_context::settings();
  colors_[gx_dim::DIMCLRE] = s.get_long_val(long_dim_colour_c);
  colors_[gx_dim::DIMCLRT] = s.get_long_val(long_dim_colour_b);
  colors_[gx_dim::DIMCLRD] = s.get_long_val(long_dim_colour_a);
  for (int i = 0; i <= gx_dim::DIMZIN; ++i)
    ints_[i] = static_cast<uint16_t>(s.get_long_val(long_dim_ints_first + i));
  ints_[gx_dim::DIMTZIN] = 0;
  ints_[gx_dim::int_unassigned_13] = 1;
  ints_[gx_dim::DIMADEC] = 0;
  for (int i = 0; i <= gx_dim::DIMTXT; ++i) reals_[i] = s.get_real_val(real_dim_reals_first + i);
  for (int i : kFlagsOn) flags_[i] = true;
  text_style_.load_default();
  text_style_.height(reals_[gx_dim::DIMTXT]);
  text_style_.ali_flag(2);
}

GX_Dim_Style::~GX_Dim_Style() = default;

void GX_Dim_Style::color(int i, int32_t v) {
  if (i >= 0 && i < gx_dim::color_count) colors_[i] = v;
}
void GX_Dim_Style::int_val(int i, uint16_t v) {
  if (i >= 0 && i < gx_dim::int_count) ints_[i] = v;
}
void GX_Dim_Style::real_val(int i, double v) {
  if (i >= 0 && i < gx_dim::real_count) reals_[i] = v;
}
void GX_Dim_Style::bool_val(int i, bool v) {
  if (i >= 0 && i < gx_dim::flag_count) flags_[i] = v;
}

int GX_Dim_Style::decimals() const {
  int d = ints_[gx_dim::DIMDEC];
  return d > gx_dim::kMaxDecimals ? gx_dim::kMaxDecimals : d;
}

std::string GX_Dim_Style::get_dim_dec_string() const {
  return "%." + std::to_string(decimals()) + "f";
}

std::string GX_Dim_Style::format_value(double value) const {
  if (!std::isfinite(value)) value = 0.0;
  // The digits printf's "%.*f" gives, without its cost: every dimension built prints its value.
  char digits[512];
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals());
  if (r.ec != std::errc() || r.ptr == digits) return "0";
  std::string out(digits, r.ptr);
  // DIMZIN's decimal zero suppression, as drawings from other programs print their values:
  // 8 drops trailing zeros (and a bare point), 4 the zero before the point.
  const uint16_t zin = ints_[gx_dim::DIMZIN];
  if ((zin & 8) && out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
  }
  const size_t sign = out[0] == '-' ? 1 : 0;
  if ((zin & 4) && out.compare(sign, 2, "0.") == 0)
    out = std::string(sign, '-').append(out.c_str() + sign + 1);
  if ((zin & 12) && (out == "-0" || out.empty() || out == "-")) out.assign(1, '0');
  return out;
}

std::shared_ptr<const GX_Text_Style> GX_Dim_Style::posed_text_style(double angle,
                                                                     double height) const {
  // The one asked for last stays first, so that a measuring pose asked for with every build
  // is not pushed out by texts turned each their own way. A const style may be read by
  // several threads at once (a reading thread, a frame's bands): the two places are guarded.
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  for (auto& p : posed_)
    if (p && p->angle() == angle && p->height() == height && same_but_pose(*p, text_style_)) {
      if (&p != &posed_[0]) std::swap(p, posed_[0]);
      return posed_[0];
    }
  GX_Undo_Pause pause;
  auto made = std::make_shared<GX_Text_Style>(text_style_);
  made->angle(angle);
  made->height(height);
  posed_[1] = std::move(posed_[0]);
  posed_[0] = made;
  return made;
}

void GX_Dim_Style::copy_to(GX_Dim_Style& other) const {
  if (&other == this) return;
  other.name_ = name_;
  for (int i = 0; i < gx_dim::color_count; ++i) other.colors_[i] = colors_[i];
  for (int i = 0; i < gx_dim::int_count; ++i) other.ints_[i] = ints_[i];
  for (int i = 0; i < gx_dim::real_count; ++i) other.reals_[i] = reals_[i];
  for (int i = 0; i < gx_dim::flag_count; ++i) other.flags_[i] = flags_[i];
  other.show_value_ = show_value_;
  other.show_index_ = show_index_;
  other.text_style_ = text_style_;
}

bool GX_Dim_Style::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Dim_Style(*this);
    return true;
  }
  auto* other = dynamic_cast<GX_Dim_Style*>(target);
  if (!other) return false;
  copy_to(*other);
  return true;
}

GX_Result GX_Dim_Style::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t('Q')));
  return serialize_ex(io);
}

GX_Result GX_Dim_Style::serialize_ex(GX_File_IO& io) const {
  GX_TRY(name_.serialize(io));
  // The numbers in the little-endian form io.write gives each, as one write: every dimension
  // writes its private style (its fingerprint too), and a write a value was most of its
  // record's cost. A compressed stream's bytes depend on how they are handed in, so it is
  // still handed them value by value.
  uint8_t b[4 * gx_dim::color_count + 2 * gx_dim::int_count + 8 * gx_dim::real_count + 2];
  uint8_t* p = b;
  auto put = [&p](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  };
  for (int32_t c : colors_) put(static_cast<uint32_t>(c), 4);
  for (uint16_t v : ints_) put(v, 2);
  for (double v : reals_) put(std::bit_cast<uint64_t>(v), 8);
  *p++ = flag_byte(show_value_);
  *p++ = flag_byte(show_index_);
  if (!io.heuristics().allow_data_compression()) return io.write(int(p - b), b);
  const struct {
    int count, size;
  } runs[] = {{gx_dim::color_count, 4}, {gx_dim::int_count, 2}, {gx_dim::real_count, 8}, {2, 1}};
  const uint8_t* q = b;
  for (const auto& r : runs)
    for (int i = 0; i < r.count; ++i, q += r.size) GX_TRY(io.write(r.size, q));
  return gx_result::ok;
}

GX_Result GX_Dim_Style::materialize(const GX_Opcode&, GX_File_IO& io) { return materialize(io); }

GX_Result GX_Dim_Style::materialize(GX_File_IO& io) {
  const int32_t version = GX_Krx_Stream::version_of(io);
  const int n_ints = version >= 465 ? gx_dim::int_count : 13;
  const int n_reals = version >= 467 ? gx_dim::real_count : version >= 465 ? 17 : 16;
  // Read into a copy so that a damaged record leaves this style as it was.
  GX_String name;
  int32_t colors[gx_dim::color_count];
  uint16_t ints[gx_dim::int_count];
  double reals[gx_dim::real_count];
  uint8_t show_value = flag_byte(show_value_), show_index = flag_byte(show_index_);
  GX_TRY(name.materialize(io));
  for (int32_t& c : colors) GX_TRY(io.read(c));
  for (int i = 0; i < n_ints; ++i) GX_TRY(io.read(ints[i]));
  for (int i = 0; i < n_reals; ++i) {
    GX_TRY(io.read_double(reals[i]));
    if (!std::isfinite(reals[i])) return gx_result::corrupt_data;
  }
  if (version >= 467) {
    GX_TRY(io.read(show_value));
    GX_TRY(io.read(show_index));
  }
  name_ = name;
  for (int i = 0; i < gx_dim::color_count; ++i) colors_[i] = colors[i];
  for (int i = 0; i < n_ints; ++i) ints_[i] = ints[i];
  for (int i = 0; i < n_reals; ++i) reals_[i] = reals[i];
  show_value_ = show_value == 1;
  show_index_ = show_index == 1;
  return gx_result::ok;
}

GX_Result GX_Dim_Style::process(GX_File_IO& io) {
  if (GX_Drawing* d = io.drawing()) d->dim_style_list().add_tail(this);
  return gx_result::ok;
}
