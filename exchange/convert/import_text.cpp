// Texts: single-line texts, attribute definitions and a reference's attributes, paragraph
// texts, arc-aligned texts and remote texts.

#include <cmath>
#include <ctime>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/export_text.h"
#include "exchange/convert/import_kinds.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_texts.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/entities/gx_block.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_ft_text_layout.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "platform/numfmt.h"

namespace zydwg {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string style_name(const OdDbObjectId& id) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  return rec ? kit_text(rec->getName()) : std::string();
}

// A text in the drawing's style of that name (the kernel's default style when there is none),
// whose own style copy takes height, width factor and rotation.
std::unique_ptr<GX_Text> make_text(Import_Context& ctx, const std::string& text,
                                   const std::string& style, const Zy_Pt& at, double height,
                                   double width, double rotation) {
  auto t = std::make_unique<GX_Text>(at, GX_String(text.c_str()));
  if (GX_Text_Style* s = ctx.text_style(style)) t->init_text_style(s);
  else t->init_text_style(&ctx.drawing, style.c_str());
  GX_Text_Style& ts = t->text_style();
  ts.height(finite(height) ? height : 1.0);
  ts.width_scale(finite(width) && width > 0 ? width : 1.0);
  ts.angle(finite(rotation) ? rotation : 0.0);
  return t;
}

// Oblique angle and the backwards / upside-down flags of a kit text into the text's style.
void mirror_flags(GX_Text& t, const OdDbText& src) {
  GX_Text_Style& s = t.text_style();
  s.oblique_angle(src.oblique());
  int32_t f = s.font_style();
  if (src.isMirroredInX()) f |= GX_Text_Style::style_backward;
  if (src.isMirroredInY()) f |= GX_Text_Style::style_upside_down;
  if (src.normal().z == -1.0) {
    f ^= GX_Text_Style::style_backward;  // the font's own bits stay
    t.prop_list().add(kFacingDownProp, kFacingDownProp, "1", 0, "", "", "");
  }
  s.font_style(f);
}

// The ink width of the text laid out unturned at its own height and width factor.
double natural_width(GX_Text& t) {
  GX_Text_Style style = t.text_style();
  if (!style.font_lib()) return 0.0;
  style.angle(0.0);
  style.ali_flag(0);
  style.font_style(style.font_style() & ~(GX_Text_Style::style_backward |
                                          GX_Text_Style::style_upside_down));
  const std::string s = t.string().to_cp936();
  Zy_Pt pen(0, 0, 0);
  Zy_Rect box;
  const bool laid = style.font_lib()->is_ttf_font()
                        ? ft_text_2_ptsets(s.c_str(), &pen, &style, nullptr, &box, nullptr, nullptr)
                        : text_2_ptsets(s.c_str(), &pen, &style, nullptr, &box, nullptr, nullptr);
  return laid ? box.rb().x - box.lt().x : 0.0;
}

// The kit text's alignment on the kernel text: the flag of its horizontal and vertical modes,
// the alignment point as the insertion point. Aligned and fit texts run between their two
// points: centred between them, turned along them and stretched to their distance (fit
// stretches the width only, aligned the height too).
void align(GX_Text& t, const OdDbText& src) {
  const int h = int(src.horizontalMode()), v = int(src.verticalMode());
  if (h == 0 && v == 0) return;  // left on the baseline: the position point
  const Zy_Pt at = to_pt(src.alignmentPoint());
  GX_Text_Style& s = t.text_style();
  if (v == 0 && (h == 3 || h == 5)) {
    const Zy_Pt from = t.base_pos();
    const double dx = at.x - from.x, dy = at.y - from.y, dist = std::hypot(dx, dy);
    if (!finite(dist) || dist <= 0.0) return;
    const double w = natural_width(t);
    if (finite(w) && w > 0.0) {
      const double k = dist / w;
      if (h == 3) s.height(s.height() * k);
      else s.width_scale(s.width_scale() * k);
    }
    s.angle(std::atan2(dy, dx));
    s.ali_flag(2);
    t.base_pos(Zy_Pt((from.x + at.x) / 2, (from.y + at.y) / 2, (from.z + at.z) / 2));
    const std::string kept = std::to_string(h) + " " + zy::format_double(dist, 17);
    t.prop_list().add(kFileAlignProp, kFileAlignProp, kept.c_str(), 0, "", "", "");
    return;
  }
  // Middle is the centre of the text's ink.
  const int32_t flag = v == 0 && h == 4 ? 512 : text_flag(h, v);
  if (flag < 0) return;
  s.ali_flag(flag);
  t.base_pos(at);
  if (v == 0 && h == 4) t.prop_list().add(kFileAlignProp, kFileAlignProp, "4", 0, "", "", "");
}

}  // namespace

void import_text(Entity_Job& job) {
  const auto& src = static_cast<const OdDbText&>(job.ent);
  const std::string text = kit_text(src.textString());
  if (blank(text)) return;
  auto t = make_text(job.ctx, text, style_name(src.textStyle()), to_pt(src.position()),
                     src.height(), src.widthFactor(), src.rotation());
  mirror_flags(*t, src);
  align(*t, src);
  file_entity(job, std::move(t), attr_scale | attr_width);
}

void import_attribute_definition(Entity_Job& job) {
  const auto& src = static_cast<const OdDbAttributeDefinition&>(job.ent);
  const std::string shown = kit_text(job.walk.in_block ? src.textString() : src.tag());
  if (!job.walk.in_block && blank(shown)) {
    // Outside a block the tag is what shows; a blank one leaves nothing to draw.
    job.ctx.note_left_out("ATTDEF with a blank tag", 1);
    return;
  }
  if (!job.ctx.open_block) job.ctx.note_changed("ATTDEF outside a block as TEXT of its tag");
  auto t = make_text(job.ctx, shown, style_name(src.textStyle()), to_pt(src.position()),
                     src.height(), src.widthFactor(), src.rotation());
  t->visibility(!src.isInvisible());
  t->set_tag(kit_text(src.tag()).c_str());
  t->set_prompt(kit_text(src.prompt()).c_str());
  if (const int kept = src.attributeFlags() & ~1)
    t->prop_list().add(kAttFlagsProp, kAttFlagsProp, std::to_string(kept).c_str(), 0, "", "", "");
  mirror_flags(*t, src);
  align(*t, src);
  if (GX_Block* b = job.ctx.open_block) {
    // A block keeps its attribute definitions apart from its entities.
    GX_Text* raw = t.get();
    raw->drawing(&job.ctx.drawing);
    b->att_list().push_back(std::move(t));
    set_general(job.ctx, *raw, job.common, attr_scale);
    import_entity_attributes(job.ctx, *raw, job.common, job.ent);
    return;
  }
  file_entity(job, std::move(t), attr_scale);
}

std::unique_ptr<GX_Text> make_attribute_text(Import_Context& ctx, const OdDbAttribute& att) {
  auto t = make_text(ctx, kit_text(att.textString()), style_name(att.textStyle()),
                     to_pt(att.position()), att.height(), att.widthFactor(), att.rotation());
  t->set_tag(kit_text(att.tag()).c_str());
  if (att.isInvisible()) t->visibility(false);
  mirror_flags(*t, att);
  align(*t, att);
  return t;
}

void import_mtext(Entity_Job& job) {
  const auto& src = static_cast<const OdDbMText&>(job.ent);
  if (src.contents().empty()) return;
  const std::string style = style_name(src.textStyle());
  if (style.empty()) return;
  // The contents keep their formatting codes: the kernel's paragraph text reads them.
  auto m = std::make_unique<GX_Mtext>(to_pt(src.location()), kit_text(src.contents()).c_str());
  if (GX_Text_Style* s = job.ctx.text_style(style)) {
    m->take_text_style(*s);
  } else {
    m->init_text_style(&job.ctx.drawing, style.c_str());
  }
  const double h = src.textHeight();
  m->set_width(src.width() > 0.00001 && finite(src.width()) ? src.width() : 0.0);
  m->set_base_ht(finite(h) && h > 0 ? h : 1.0);
  m->set_linespacing_style(int32_t(src.lineSpacingStyle()));
  m->set_linespacing_factor(src.lineSpacingFactor());
  m->set_attachpt(char(src.attachment()));
  m->set_drawdir(5);
  const OdGeVector3d d = src.direction();
  m->direction(Zy_Pt(d.x, d.y, d.z));
  m->set_boxwid(src.actualWidth());
  m->set_boxht(src.actualHeight());
  // The text's plane: its normal, through its location, with the normal's own axes. In the
  // plane of the drawing the defaults stand for it, and the text keeps no record of rare fields.
  const OdGeVector3d n = src.normal();
  if (n.x == 0.0 && n.y == 0.0 && n.z == 1.0) {
    file_entity(job, std::move(m), attr_width);
    return;
  }
  OdGeVector3d ux, vy;
  ocs_axes(n, ux, vy);
  m->normal(Zy_Uvec(n.x, n.y, n.z));
  m->origin(to_pt(src.location()));
  m->uAxis(Zy_Uvec(ux.x, ux.y, ux.z));
  m->vAxis(Zy_Uvec(vy.x, vy.y, vy.z));
  file_entity(job, std::move(m), attr_width);
}

void import_arc_text(Entity_Job& job) {
  const auto& src = static_cast<const OdDbArcAlignedText&>(job.ent);
  const double s = src.startAngle(), e = src.endAngle(), r = src.radius();
  if (!finite(s) || !finite(e) || !finite(r) || !(r > 0)) return;
  auto a = std::make_unique<GX_Arc_Text>(to_pt(src.center()), s, e, r,
                                         style_name(src.textStyle()).c_str(),
                                         kit_text(src.textString()).c_str());
  a->height(src.textSize());
  a->width_scale(src.xScale());
  a->space(src.charSpacing());
  a->arc_offset(src.offsetFromArc());
  a->left_offset(src.leftOffset());
  a->right_offset(src.rightOffset());
  a->reverse(src.isReversedCharOrder());
  switch (src.alignment()) {
    case OdDbArcAlignedText::kFit: a->att(GX_Arc_Text::att_fit); break;
    case OdDbArcAlignedText::kLeft: a->att(GX_Arc_Text::att_start); break;
    case OdDbArcAlignedText::kRight: a->att(GX_Arc_Text::att_end); break;
    default: a->att(GX_Arc_Text::att_centre); break;
  }
  a->outside(src.textPosition() == 1);
  a->rotate180(src.textDirection() == 2);
  file_entity(job, std::move(a), attr_scale | attr_width);
}

std::string expand_rtext(const std::string& in, const OdDbDatabase& db) {
  std::string out;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  auto sysvar = [&db](const char16_t* name) {
    try {
      OdResBufPtr v = db.getSysVar(name);
      return v && v->holdsString() ? kit_text(v->getString()) : std::string();
    } catch (...) {
      return std::string();
    }
  };
  for (size_t i = 0; i < in.size();) {
    if (in[i] != '$') {
      out += in[i++];
      continue;
    }
    // "$" runs to the ")" that closes its first "(".
    size_t j = i + 1;
    int depth = 0;
    bool opened = false;
    for (; j < in.size(); ++j) {
      if (in[j] == '(') ++depth, opened = true;
      else if (in[j] == ')' && --depth == 0 && opened) break;
    }
    const std::string expr = in.substr(i, j < in.size() ? j - i + 1 : std::string::npos);
    i = j < in.size() ? j + 1 : in.size();
    char buf[64];
    static const char* const kDays[] = {"Sunday ",   "Monday ", "Tuesday ", "Wednesday ",
                                        "Thursday ", "Friday ", "Saturday "};
    if (expr == "$(edtime,$(getvar,DATE),DDDD DD-MO-YYYY)") {
      std::snprintf(buf, sizeof buf, "%s%d-%d-%d", kDays[tm.tm_wday % 7], tm.tm_mday, tm.tm_mon + 1,
                    tm.tm_year + 1900);
      out += buf;
    } else if (expr == "$(edtime,$(getvar,DATE),DD-MO-YYYY)") {
      std::snprintf(buf, sizeof buf, "%d-%d-%d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
      out += buf;
    } else if (expr == "$(edtime,$(getvar,DATE),HH:MM)") {
      std::snprintf(buf, sizeof buf, "%d:%d", tm.tm_hour, tm.tm_min);
      out += buf;
    } else if (expr == "$(getvar,DWGPREFIX)") {
      out += sysvar(u"DWGPREFIX");
    } else if (expr == "$(getvar,DWGNAME)") {
      out += sysvar(u"DWGNAME");
    }
    // Anything else, the user, host and environment names included, is dropped: a drawing
    // must not show who opened it.
  }
  return out;
}

void import_rtext(Entity_Job& job) {
  const auto& src = static_cast<const OdDbRText&>(job.ent);
  // The host turns remote texts off through the kernel's proxy gate.
  if (!is_to_read_proxy_entity || !src.isStringExpression()) return;
  const std::string text = expand_rtext(kit_text(src.contents()), job.ctx.db);
  auto t = make_text(job.ctx, text, style_name(src.textStyle()), to_pt(src.point()), src.height(),
                     1.0, src.rotation());
  t->text_style().ali_flag(0x20);
  file_entity(job, std::move(t), attr_none);
}

}  // namespace zydwg
