#include "kernel/text/gx_text_pieces.h"

#include <algorithm>
#include <atomic>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/text/gx_text.h"
#include "platform/codec.h"
#include "zybase/zy_rect.h"

std::vector<std::string> gx_split_chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const size_t next = zy::mbcs_next_offset(s, i);
    out.push_back(s.substr(i, next - i));
    i = next;
  }
  return out;
}

namespace {

// Guards making, changing and dropping the default style. The pointer itself is also read
// without it (a drawing's lookup by name), so it is published whole.
std::mutex g_default_style_lock;

GX_Text_Style* published_default() {
  return std::atomic_ref<GX_Text_Style*>(g_text_style).load(std::memory_order_acquire);
}

void publish_default(GX_Text_Style* style) {
  std::atomic_ref<GX_Text_Style*>(g_text_style).store(style, std::memory_order_release);
}

// The default style borrows fonts from the kernel's font cache: when the cache is freed the
// style goes too, and the next use makes it again from the fonts then at hand.
void drop_default_text_style() {
  std::lock_guard<std::mutex> guard(g_default_style_lock);
  delete published_default();
  publish_default(nullptr);
}

// The default style, made when there is none (`made` tells whether it was); the lock held.
GX_Text_Style& locked_default(bool* made) {
  static const bool listening =
      (GX_System_Resource::add_free_listener(&drop_default_text_style), true);
  (void)listening;
  GX_Text_Style* style = published_default();
  if (made) *made = !style;
  if (!style) {
    GX_Undo_Pause pause;
    style = new GX_Text_Style("DEFAULT_STYLE", g_default_fname, g_default_big_fname, 8.0, 1.0, 0.0,
                              0.0, 0, 0);
    publish_default(style);
  }
  return *style;
}

}  // namespace

GX_Text_Style& gx_default_text_style() {
  std::lock_guard<std::mutex> guard(g_default_style_lock);
  return locked_default(nullptr);
}

bool gx_copy_default_text_style(GX_Text_Style& to) {
  std::lock_guard<std::mutex> guard(g_default_style_lock);
  bool made = false;
  locked_default(&made).copy_to(to);
  return made;
}

std::unique_ptr<GX_Text_Style> gx_default_text_style_copy(bool* made) {
  std::lock_guard<std::mutex> guard(g_default_style_lock);
  bool fresh = false;
  auto copy = std::make_unique<GX_Text_Style>(locked_default(&fresh));
  if (made) *made = fresh;
  return copy;
}

void gx_set_default_text_fonts(const char* font_file, const char* big_font_file) {
  std::lock_guard<std::mutex> guard(g_default_style_lock);
  GX_Text_Style& style = locked_default(nullptr);
  style.font_lib(font_file);
  style.big_font_lib(big_font_file);
}

std::unique_lock<std::mutex> gx_hold_if_default_text_style(const GX_Text_Style* style) {
  if (!style || style != published_default()) return {};
  return std::unique_lock<std::mutex>(g_default_style_lock);
}

void gx_join_rect(Zy_Rect& into, const Zy_Rect& r) {
  into.lt().x = std::min(into.lt().x, r.lt().x);
  into.lt().y = std::max(into.lt().y, r.lt().y);
  into.lt().z = std::min(into.lt().z, r.lt().z);
  into.rb().x = std::max(into.rb().x, r.rb().x);
  into.rb().y = std::min(into.rb().y, r.rb().y);
  into.rb().z = std::max(into.rb().z, r.rb().z);
}

bool gx_pieces_rect(const GX_Text_Pieces& pieces, Zy_Rect& rect) {
  if (pieces.empty()) return false;
  rect = pieces.front()->rect();
  for (const auto& p : pieces) gx_join_rect(rect, p->rect());
  return true;
}

bool gx_pick_pieces(const GX_Text_Pieces& pieces, const Zy_Pt& p, Zy_Pt_List& scratch, double tol,
                    Zy_Pt& snapped, int& code, int& index, GX_Mouse_Tool* tool) {
  for (const auto& t : pieces)
    if (t->pick(p, scratch, tol, snapped, code, index, tool)) return true;
  return false;
}
