#include "kernel/core/gx_general.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_url.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/krx/gx_fifo_rendition.h"

namespace {

// The line scales met so far: index i at page i / 256, slot i % 256. Entries are written once,
// before their index is handed out, and never move, so readers need no lock.
constexpr int kScalePage = 256;
constexpr int kScalePages = 256;
std::atomic<double*> g_scale_pages[kScalePages];
std::mutex g_scale_mutex;

uint64_t bits_of(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The index of `s` (by its bits), entered on first use; kScaleInRare when the table is full.
uint16_t intern_scale(double s, uint16_t full) {
  const uint64_t key = bits_of(s);
  // An import sets the same scale entity after entity.
  thread_local uint64_t last_key = bits_of(1.0);
  thread_local uint16_t last_index = 0;
  if (key == last_key) return last_index;
  static std::unordered_map<uint64_t, uint16_t> known{{bits_of(1.0), 0}};
  std::lock_guard<std::mutex> lock(g_scale_mutex);
  auto it = known.find(key);
  uint16_t index = 0;
  if (it != known.end()) {
    index = it->second;
  } else {
    const size_t next = known.size();
    if (next >= size_t(full)) return full;
    index = uint16_t(next);
    std::atomic<double*>& page = g_scale_pages[index / kScalePage];
    if (!page.load(std::memory_order_relaxed)) page.store(new double[kScalePage]());
    page.load(std::memory_order_relaxed)[index % kScalePage] = s;
    known.emplace(key, index);
  }
  last_key = key;
  last_index = index;
  return index;
}

}  // namespace

double GX_General::scale_value(uint16_t index) {
  return g_scale_pages[index / kScalePage].load(std::memory_order_acquire)[index % kScalePage];
}

void GX_General::line_scale(double s) {
  scale_ = intern_scale(s, kScaleInRare);
  if (scale_ == kScaleInRare) rare().line_scale = s;
}

GX_General::GX_General() {
  const GX_System_Setting& s = gx_context::settings();
  color_ = s.get_long_val(gx_setting::long_new_colour);
  fill_color(s.get_long_val(gx_setting::long_new_fill_colour));
  display_width_ = s.get_long_val(gx_setting::long_new_display_width);
  line_scale(s.get_real_val(gx_setting::real_new_line_scale));
  width(s.get_real_val(gx_setting::real_new_width));
  thickness(s.get_real_val(gx_setting::real_new_thickness));
  GX_Drawing* d = gx_context::drawing();
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  if (d && link) layer_ = link->current_layer(*d);
  color_by_layer(layer_ != nullptr);
}

GX_General::GX_General(const GX_General& o)
    : layer_(o.layer_),
      line_type_(o.line_type_),
      color_(o.color_),
      display_width_(o.display_width_),
      flag_(o.flag_),
      marks_(o.marks_),
      scale_(o.scale_) {
  if (o.rare_) {
    Rare& r = rare();
    r.thickness = o.rare_->thickness;
    if (o.rare_->url) r.url = std::make_unique<GX_URL>(*o.rare_->url);
    r.max_dash = o.rare_->max_dash;
    r.line_scale = o.rare_->line_scale;
    r.width = o.rare_->width;
    r.fill_color = o.rare_->fill_color;
  }
}

GX_General::Rare& GX_General::rare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

GX_General& GX_General::operator=(const GX_General& o) {
  if (this == &o) return *this;
  GX_General copy(o);
  color_ = copy.color_;
  display_width_ = copy.display_width_;
  layer_ = copy.layer_;
  line_type_ = copy.line_type_;
  // The drawable's side block stays with the drawable.
  std::unique_ptr<GX_Drawable_Side, GX_Drawable_Side_Free> side;
  if (rare_) side = std::move(rare_->side);
  rare_ = std::move(copy.rare_);
  if (side) rare().side = std::move(side);
  flag_ = copy.flag_;
  marks_ = copy.marks_;
  scale_ = copy.scale_;
  return *this;
}

GX_General::~GX_General() = default;

void GX_General::url(std::unique_ptr<GX_URL> url) {
  if (rare_ || url) rare().url = std::move(url);
}

GX_URL* GX_General::get_enable_url() {
  Rare& r = rare();
  if (!r.url) r.url = std::make_unique<GX_URL>();
  return r.url.get();
}

bool GX_General::copy_to(GX_Object*& target) const {
  // Only a drawable has display attributes to receive.
  auto* d = dynamic_cast<GX_Drawable*>(target);
  if (!d) return false;
  GX_General& g = d->general();
  if (&g == this) return true;
  g.color_ = color_;
  g.fill_color(fill_color());
  g.display_width_ = display_width_;
  g.line_scale(line_scale());
  g.width(width());
  g.thickness(thickness());
  g.layer_ = layer_;
  g.line_type_ = line_type_;
  g.marks_ = marks_;
  return true;
}

bool GX_General::freeze() const {
  if (flag_ & flag_frozen) return true;
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  return layer_ && link && link->layer_frozen(*layer_);
}

bool GX_General::visibility() const {
  if (freeze()) return false;
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  if (layer_ && link && !link->layer_visible(*layer_)) return false;
  return flag_ & flag_visible;
}

bool GX_General::lock() const {
  if (flag_ & flag_locked) return true;
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  return layer_ && link && link->layer_locked(*layer_);
}

// The attributes travel as rendition records written just before the entity, only for the
// values that changed since the last entity.
GX_Result GX_General::serialize(GX_File_IO& io) const {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  state->write_sync_prop(uint32_t(color_), display_width_, line_scale(), width(), thickness(),
                         line_type_, layer_, url());
  state->write_bylayerbyblock(color_by_layer(), color_by_block(), ltype_by_layer(),
                              ltype_by_block(), linewidth_by_layer(), linewidth_by_block());
  return io.error();
}

// Takes the values the records read so far left in the rendition state. The flag byte, fill
// colour, URL and the line-type and line-width markers come from elsewhere or stay as they are.
GX_Result GX_General::materialize(const GX_Opcode&, GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  color_ = int32_t(state->color());
  display_width_ = state->display_width();
  line_scale(state->line_scale());
  width(state->width());
  thickness(state->thickness());
  line_type_ = state->line_type();
  layer_ = state->layer();
  color_by_layer(state->color_by_layer());
  color_by_block(state->color_by_block());
  return gx_result::ok;
}
