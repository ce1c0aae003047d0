// Text explode and hatches from TrueType outlines.

#include "kernel/api/gx_explode_api.h"

#include <algorithm>
#include <memory>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/codec.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

// The strokes of a text's display as point lists (the caller owns them); false without any.
bool stroke_lists(const GX_Text& text, Zy_Void_List& lists) {
  // The cast also yields null for a null draw node, so a text that has not been built and one
  // drawn by another kind of node both end in false, with `lists` untouched.
  const auto* sets = dynamic_cast<const Zy_Pt_Sets*>(text.draw_node());
  if (!sets) return false;
  sets->set_to_list(lists, Zy_Tran());
  return true;
}

// The list holds bare void pointers, so each element is cast back to Zy_Pt_List before the delete
// to run its destructor. Emptying comes last because the walk still needs the nodes, and it leaves
// no dangling pointers behind.
void free_lists(Zy_Void_List& lists) {
  for (Zy_Void_Node* n = lists.head(); n; n = n->next()) delete static_cast<Zy_Pt_List*>(n->data());
  lists.emptyYourself();
}

}  // namespace

namespace {

// One vertex list per stroke of `piece`, in its colour; false when it has no strokes.
bool explode_strokes(const GX_Text& piece, GX_Drawing& drawing, Zy_Void_List& out) {
  Zy_Void_List lists;
  if (!stroke_lists(piece, lists)) return false;
  for (Zy_Void_Node* n = lists.head(); n; n = n->next()) {
    auto* pts = static_cast<Zy_Pt_List*>(n->data());
    auto* lines = new GX_Lines();
    lines->pt_set().init(*pts);
    lines->general().color(piece.general().color());
    lines->build_draw();
    drawing.add_object(lines);
    // `out` and the drawing now hold the same pointer, so a caller must not delete the entities
    // through `out`.
    out.add(lines);
  }
  free_lists(lists);
  return true;
}

}  // namespace

bool api_explode_text(GX_Text* text, short, GX_Drawing* drawing, Zy_Void_List& out) {
  return text && drawing && explode_strokes(*text, *drawing, out);
}

bool api_explode_mtext(GX_Mtext* text, short, GX_Drawing* drawing, Zy_Void_List& out) {
  if (!text || !drawing) return false;
  // The result of each piece is dropped on purpose: true here does not mean that `out` has grown.
  for (const auto& piece : text->text_list())
    if (piece) explode_strokes(*piece, *drawing, out);
  return true;
}

bool api_explode_tracetext(GX_Trace_Text* text, short, GX_Drawing* drawing, Zy_Void_List& out) {
  if (!text || !drawing) return false;
  for (const auto& item : text->text_list())
    if (item) explode_strokes(*item, *drawing, out);
  return true;
}

long api_create_hatch_by_text(GX_Text* text, const char* pattern, double angle, double scale) {
  if (!text) return 0;
  GX_Drawing* drawing = g_active_operation ? g_active_operation->drawing() : nullptr;
  const GX_Font_Library* font = text->text_style().font_lib();
  if (!drawing || !font || font->font_type() != GX_Font_Library::font_ttf) return 0;
  Zy_Void_List lists;
  if (!stroke_lists(*text, lists)) return 0;
  auto hatch = std::make_unique<GX_Hatch>();
  for (Zy_Void_Node* n = lists.head(); n; n = n->next()) {
    auto* pts = static_cast<Zy_Pt_List*>(n->data());
    // Skipped lists stay in `lists`, so free_lists still releases them.
    if (pts->count() < 3) continue;
    auto* loop = new Zy_Loop();
    for (Zy_Pt_Node* p = pts->head(); p; p = p->next()) loop->add(p->pt);
    loop->closed(true);
    hatch->loop_add(loop);
  }
  // Freed before the check for loops, so that the early return leaks nothing; the unfiled hatch
  // goes with its unique_ptr.
  free_lists(lists);
  if (hatch->loop_list().is_empty()) return 0;

  // The active operation cannot be null here, since `drawing` was taken from it and checked.
  hatch->general().color(g_active_operation->settings().get_long_val(1));
  GX_Hatch_Type* type = hatch->get_hatchtype();
  type->name("LINES");
  const std::string p = std::string(pattern ? pattern : "").substr(0, 255);
  if (zy::iequals_mbcs(p, "SOLID") || zy::iequals_mbcs(p, "_SOLID")) {
    type->name(p);
  } else {
    size_t from = 0;
    while (from <= p.size()) {
      // Without the min, a missing ';' would give npos, and npos + 1 wraps to 0 and restarts the
      // loop for ever. For "A;;B" (size 4) `semi` runs 1, 2, 4: "A" is added, the empty piece
      // skipped, "B" added, and `from` = 5 ends the loop.
      const size_t semi = std::min(p.find(';', from), p.size());
      if (semi > from) type->add_define_string(p.substr(from, semi - from));
      from = semi + 1;
    }
    // Set only for line patterns; a solid fill ignores both arguments.
    type->angle(angle);
    type->scale(scale);
  }
  hatch->build_draw();
  // The drawing takes ownership, so the unique_ptr must let go or the hatch would be deleted on
  // return.
  GX_Hatch* h = hatch.release();
  drawing->add_object(h);
  return long(h->handle());
}
