#include "exchange/convert/export_text.h"

#include "exchange/kit/entities/db_texts.h"
#include "kernel/text/gx_text.h"

namespace zydwg {

bool text_modes(int32_t aliFlag, int& horizontal, int& vertical) {
  // One bit of a 3 x 3 grid: top row first, left to right.
  static constexpr int32_t kFlags[9] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000,
                                        0x2000};
  for (int i = 0; i < 9; ++i) {
    if (aliFlag == kFlags[i]) {
      horizontal = i % 3;
      vertical = 3 - i / 3;
      return true;
    }
  }
  return false;
}

double kit_width_factor(double w) { return w > 0.0 ? w : 1.0; }

namespace {

OdDbObjectId style_or_standard(ExportContext& ctx, const GX_Text_Style& style) {
  OdDbObjectId id = text_style_id(ctx, style.name().to_cp936());
  return id.isNull() ? ctx.db->getTextStyleStandardId() : id;
}

void set_mirror(OdDbText& out, int32_t fontStyle) {
  out.mirrorInX((fontStyle & GX_Text_Style::style_backward) != 0);
  out.mirrorInY((fontStyle & GX_Text_Style::style_upside_down) != 0);
}

OdGePoint3d pt3(const Zy_Pt& p) { return {p.x, p.y, p.z}; }

// The text part of a text, a piece of a traced text or an attribute.
void fill_common(ExportContext& ctx, const GX_Text& text, OdDbText& out) {
  const GX_Text_Style& style = text.text_style();
  out.setPosition(pt3(text.base_pos()));
  out.setRotation(style.angle());
  out.setHeight(style.height());
  out.setWidthFactor(kit_width_factor(style.width_scale()));
  out.setTextString(kit_text(text.string()));
  set_mirror(out, style.font_style());
  out.setTextStyle(style_or_standard(ctx, style));
}

}  // namespace

void fill_attribute(ExportContext& ctx, const GX_Text& text, OdDbText& out) {
  fill_common(ctx, text, out);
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

bool export_text_kind(ExportTarget& t, GX_Object& obj) {
  if (obj.object_id() != gx_id::id_text) return false;
  auto& text = static_cast<GX_Text&>(obj);
  auto ent = odNew<OdDbText>();
  ent->setDatabaseDefaults(t.ctx.db);
  fill_common(t.ctx, text, *ent);
  int h = 0, v = 0;
  if (text_modes(text.text_style().ali_flag(), h, v)) {
    ent->setHorizontalMode(OdDb::TextHorzMode(h));
    ent->setVerticalMode(OdDb::TextVertMode(v));
  }
  ent->setAlignmentPoint(pt3(text.base_pos()));
  append(t, ent.get());
  finish(t, text, ent.get(), kTextSteps);
  return true;
}

}  // namespace zydwg
