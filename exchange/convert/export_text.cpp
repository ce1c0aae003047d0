#include "exchange/convert/export_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "exchange/convert/convert_common.h"
#include "exchange/kit/entities/db_texts.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/numfmt.h"

namespace zydwg {

namespace {

// One bit of a 3 x 3 grid: top row first, left to right.
constexpr int32_t kFlags[9] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};

}  // namespace

bool text_modes(int32_t aliFlag, int& horizontal, int& vertical) {
  // Centred and right on the baseline are the kernel's flags 2 and 16384.
  if (aliFlag == 2 || aliFlag == 16384) {
    horizontal = aliFlag == 2 ? 1 : 2;
    vertical = 0;
    return true;
  }
  for (int i = 0; i < 9; ++i) {
    if (aliFlag == kFlags[i]) {
      horizontal = i % 3;
      vertical = 3 - i / 3;
      return true;
    }
  }
  return false;
}

int32_t text_flag(int horizontal, int vertical) {
  if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 3) return -1;
  if (vertical == 0) return horizontal == 0 ? 0 : horizontal == 1 ? 2 : 16384;
  return kFlags[(3 - vertical) * 3 + horizontal];
}

double kit_width_factor(double w) { return w > 0.0 ? w : 1.0; }

namespace {

OdDbObjectId style_or_standard(Export_Context& ctx, const GX_Text_Style& style) {
  OdDbObjectId id = text_style_id(ctx, style.name().to_cp936());
  return id.isNull() ? ctx.db->getTextStyleStandardId() : id;
}

void set_mirror(OdDbText& out, int32_t fontStyle) {
  out.mirrorInX((fontStyle & GX_Text_Style::style_backward) != 0);
  out.mirrorInY((fontStyle & GX_Text_Style::style_upside_down) != 0);
}

// The file's MIDDLE, ALIGNED or FIT the text was opened with, while it keeps the alignment
// they were shown by; false when it has none.
bool set_file_alignment(const GX_Text& text, OdDbText& out) {
  const char* kept = text.prop_list().get_val(kFileAlignProp);
  if (!kept || !*kept) return false;
  const GX_Text_Style& style = text.text_style();
  char* end = nullptr;
  const long mode = std::strtol(kept, &end, 10);
  if (mode == 4) {
    if (style.ali_flag() != 512) return false;
    out.setHorizontalMode(OdDb::kTextMid);
    out.setVerticalMode(OdDb::kTextBase);
    out.setAlignmentPoint(to_od(text.base_pos()));
    return true;
  }
  if ((mode != 3 && mode != 5) || style.ali_flag() != 2) return false;
  const double dist = zy::strtod_c(end, nullptr);
  if (!std::isfinite(dist) || !(dist > 0.0)) return false;
  // Both ends about the centre the kernel keeps, along the text.
  const Zy_Pt& c = text.base_pos();
  const double hx = std::cos(style.angle()) * dist / 2, hy = std::sin(style.angle()) * dist / 2;
  out.setPosition({c.x - hx, c.y - hy, c.z});
  out.setAlignmentPoint({c.x + hx, c.y + hy, c.z});
  out.setHorizontalMode(OdDb::TextHorzMode(mode));
  out.setVerticalMode(OdDb::kTextBase);
  return true;
}

// The modes of the text's alignment flag, and its insertion point as the alignment point.
void set_alignment(const GX_Text& text, OdDbText& out) {
  if (set_file_alignment(text, out)) return;
  int h = 0, v = 0;
  if (text_modes(text.text_style().ali_flag(), h, v)) {
    out.setHorizontalMode(OdDb::TextHorzMode(h));
    out.setVerticalMode(OdDb::TextVertMode(v));
  }
  out.setAlignmentPoint(to_od(text.base_pos()));
}

// The open shows a text seen from below backwards; in its own frame it reads as it came.
void face_down(const GX_Text& text, OdDbText& out) {
  if (!marked_facing_down(text)) return;
  out.setNormal({0, 0, -1});
  out.mirrorInX(!out.isMirroredInX());
}

// The text part of a text, a piece of a traced text or an attribute.
void fill_common(Export_Context& ctx, const GX_Text& text, OdDbText& out) {
  const GX_Text_Style& style = text.text_style();
  out.setPosition(to_od(text.base_pos()));
  out.setRotation(style.angle());
  out.setHeight(style.height());
  out.setWidthFactor(kit_width_factor(style.width_scale()));
  out.setTextString(od_text(text.string()));
  set_mirror(out, style.font_style());
  out.setTextStyle(style_or_standard(ctx, style));
}

}  // namespace

void fill_attribute(Export_Context& ctx, const GX_Text& text, OdDbText& out) {
  fill_common(ctx, text, out);
  set_alignment(text, out);
  face_down(text, out);
  out.setOblique(text.text_style().oblique_angle());
  const GX_General& g = text.general();
  if (g.color_by_block())
    out.setColor(OdCmColor(OdCmEntityColor::kByBlock));
  else if (g.color_by_layer())
    out.setColor(OdCmColor());
  else if ((g.color() & 0xFFFFFF) == 0 || (g.color() & 0xFFFFFF) == 0xFFFFFF)
    out.setColorIndex(7);
  else
    out.setColor(true_color(g.color()));
  if (g.layer()) {
    const OdDbObjectId l = layer_id(ctx, text);
    if (!l.isNull()) out.setLayer(l);
  }
}

namespace {

constexpr double kTwoPi = 6.283185307179586;

void export_trace_text(Export_Target& t, GX_Trace_Text& trace) {
  for (const std::unique_ptr<GX_Text>& piece : trace.text_list()) {
    if (!piece) continue;
    auto ent = odNew<OdDbText>();
    ent->setDatabaseDefaults(t.ctx.db);
    fill_common(t.ctx, *piece, *ent);
    append(t, ent.get());
    // Each piece carries the traced text's own data.
    finish(t, trace, ent.get(), kTextSteps);
  }
}

void export_arc_text(Export_Target& t, GX_Arc_Text& a) {
  auto arc = odNew<OdDbArc>();
  arc->setCenter(to_od(a.center_pos()));
  arc->setRadius(a.radius());
  arc->setStartAngle(a.start_angle());
  arc->setEndAngle(a.end_angle());
  const OdDbObjectId arcId = append(t, arc.get());
  auto ent = odNew<OdDbArcAlignedText>();
  ent->setDatabaseDefaults(t.ctx.db);
  ent->setTextString(od_text(a.str()));
  ent->setArcId(arcId);
  // What readers place the text by, taken from the arc it follows.
  ent->setCenter(to_od(a.center_pos()));
  ent->setRadius(a.radius());
  ent->setStartAngle(a.start_angle());
  ent->setEndAngle(a.end_angle());
  const OdDbObjectId style = text_style_id(t.ctx, a.text_name());
  ent->setTextStyle(style.isNull() ? t.ctx.db->getTextStyleStandardId() : style);
  ent->setCharSpacing(a.space());
  ent->setTextSize(a.height());
  ent->setXScale(kit_width_factor(a.width_scale()));
  ent->setOffsetFromArc(a.arc_offset());
  ent->setRightOffset(a.right_offset());
  ent->setLeftOffset(a.left_offset());
  ent->setReversedCharOrder(a.reverse());
  append(t, ent.get());
  finish(t, a, ent.get(), kTextSteps);
}

void export_mtext(Export_Target& t, GX_Mtext& m) {
  // The direction's own angle; a direction of any length gives the same rotation.
  const Zy_Pt& d = m.direction();
  double rotation = (d.x == 0.0 && d.y == 0.0) ? 0.0 : std::atan2(d.y, d.x);
  if (rotation < 0.0) rotation += kTwoPi;
  auto ent = odNew<OdDbMText>();
  ent->setDatabaseDefaults(t.ctx.db);
  ent->setLocation(to_od(m.text_pos()));
  ent->setTextHeight(m.base_ht());
  // The formats hold spacing factors from 0.25 to 4.
  const double f = m.linespacing_factor();
  ent->setLineSpacingFactor(f > 0.0 ? std::clamp(f, 0.25, 4.0) : 1.0);
  ent->setLineSpacingStyle(m.linespacing_style() == 1 ? OdDb::kAtLeast : OdDb::kExactly);
  if (m.attachpt() >= 1 && m.attachpt() <= 9) ent->setAttachment(m.attachpt());
  const Zy_Uvec& n = m.normal();
  ent->setNormal({n.x, n.y, n.z});
  ent->setRotation(rotation);
  ent->setTextStyle(text_style_id(t.ctx, std::as_const(m).text_style().name().to_cp936()));
  ent->setContents(od_text(m.string()));
  // The wrap width (0: no wrapping); the measured box is the readers' to work out.
  ent->setWidth(m.width() > 0.0 && std::isfinite(m.width()) ? m.width() : 0.0);
  append(t, ent.get());
  finish(t, m, ent.get(), kTextSteps);
}

}  // namespace

bool export_text_kind(Export_Target& t, GX_Object& obj) {
  switch (obj.object_id()) {
    case gx_id::id_trace_text:
      if (auto* tr = dynamic_cast<GX_Trace_Text*>(&obj)) export_trace_text(t, *tr);
      return true;
    case gx_id::id_arc_text:
      if (auto* a = dynamic_cast<GX_Arc_Text*>(&obj)) export_arc_text(t, *a);
      return true;
    case gx_id::id_mtext:
      if (auto* m = dynamic_cast<GX_Mtext*>(&obj)) export_mtext(t, *m);
      return true;
    case gx_id::id_text:
      break;
    default:
      return false;
  }
  auto& text = static_cast<GX_Text&>(obj);
  auto ent = odNew<OdDbText>();
  ent->setDatabaseDefaults(t.ctx.db);
  fill_common(t.ctx, text, *ent);
  set_alignment(text, *ent);
  face_down(text, *ent);
  append(t, ent.get());
  finish(t, text, ent.get(), kTextSteps);
  return true;
}

}  // namespace zydwg
