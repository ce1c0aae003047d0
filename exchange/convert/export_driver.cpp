/*
 * Writes a kernel drawing into a kit database, going from the tables to the entities that use
 * them. Each table step records what it wrote in maps of the shared Export_Context (text styles,
 * dimension styles, linetypes, layers, blocks), and later steps look up their references there, so
 * the order in export_drawing matters: linetypes come before layers, layers before layout
 * viewports, and blocks before the spaces. A record the kit refuses is caught, noted in
 * ctx.skipped and passed over, so one bad style or layer does not end the export. Blocks are
 * written depth first, so that the blocks a block inserts are in the database before it.
 */
#include "exchange/convert/export_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unordered_set>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/export_dims.h"
#include "exchange/convert/export_entities.h"
#include "exchange/convert/export_text.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_resbuf.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/codec.h"
#include "platform/numfmt.h"
#include "zybase/zy_font_manage.h"

namespace zydwg {

namespace {

bool equal_no_case(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    // The casts matter because names are cp936 bytes: a byte above 0x7F would be negative as a
    // plain char, and std::tolower is undefined for that.
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  // Both strings must have ended together; "Standard" against "Standard1" leaves the loop without
  // a mismatch and is turned down here.
  return i == a.size() && !b[i];
}

// Table records one at a time: one the kit refuses is noted and the next one goes on.
template <class F>
void record_step(Export_Context& ctx, const std::string& what, F&& f) {
  // What f changed before it threw stays in the database, as nothing is rolled back here.
  // Exceptions not derived from std::exception go on to the caller.
  try {
    f();
  } catch (const std::exception& e) {
    ctx.skipped.push_back(what + ": " + e.what());
  }
}

void export_header(Export_Context& ctx, GX_Drawing& d) {
  OdDbDatabase* db = ctx.db;
  const Zy_Rect& r = d.max_rect();
  // The corners may come in either order, so each axis is sorted by itself. If any bound is
  // infinite or NaN, neither extent is set and the database keeps its own.
  const double x0 = std::min(r.lt().x, r.rb().x), x1 = std::max(r.lt().x, r.rb().x);
  const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
  if (std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) {
    db->setEXTMIN({x0, y0, 0});
    db->setEXTMAX({x1, y1, 0});
  }
  const double now = OdDbDatabase::julianFromUnix(double(std::time(nullptr)));
  // The kernel keeps a drawing's creation date (Julian day) when it came from a file.
  double created = now;
  if (const char* v = d.drawing_info().prop_list().get_val("*TDCREATE")) {
    // The stored text counts only if strtod_c consumed something and gave a finite, positive day;
    // otherwise the creation date falls back to the present time.
    char* end = nullptr;
    const double j = zy::strtod_c(v, &end);
    if (end != v && std::isfinite(j) && j > 0.0) created = j;
  }
  db->setTDCREATE(created);
  // The drawing keeps one creation date; whether it is local or universal time is not known.
  db->setSysVar(u"TDUCREATE", OdResBuf::newRb(40, created).get());
  db->setTDUPDATE(now);
  db->setTILEMODE(true);
  db->registerApp(u"KADREL");
  // Whether views show line weights, as the open read it from LWDISPLAY.
  if (ctx.op) {
    // ctx.op may be null when the caller hands export_drawing a drawing directly; LWDISPLAY then
    // keeps the database's value.
    const bool shown = ctx.op->system_setting().get_bool_val(gx_setting::flag_draw_line_widths);
    record_step(ctx, "LWDISPLAY", [&] {
      db->setSysVar(u"LWDISPLAY", OdResBuf::newRb(290, int32_t(shown ? 1 : 0)).get());
    });
  }
  // The units the opened file had; a drawing made here keeps the new database's.
  const GX_Prop_List& info = d.drawing_info().prop_list();
  for (const Header_Var& v : kUnitVars) {
    const std::string key = std::string("*$") + v.name;
    const char* text = info.get_val(key.c_str());
    if (!text || !*text) continue;
    char* end = nullptr;
    // Text without a leading number leaves end at text, and the variable is passed over, so the
    // database's default stands.
    const double value = zy::strtod_c(text, &end);
    if (end == text || !std::isfinite(value)) continue;
    record_step(ctx, std::string("header variable ") + v.name, [&] {
      // Reals travel as group 40 and integers as the 16-bit group 70. The clamp comes before the
      // cast so that an out-of-range value stays representable: 40000 becomes 32767, and 2.9 is
      // cut to 2.
      OdResBufPtr rb = v.real ? OdResBuf::newRb(40, value)
                              : OdResBuf::newRb(70, int32_t(std::clamp(value, -32768.0, 32767.0)));
      db->setSysVar(odWide(v.name), rb.get());
    });
  }
}

// A shape font keeps the file the drawing asked for, also while a fallback draws it here;
// a TrueType library's file is the one it found.
std::string font_file_of(const GX_Font_Library* lib, const char* fallback) {
  if (!lib) return fallback;
  // For a shape font the library's name is what the drawing asked for, while file_name() may be
  // that of the fallback; a library with an empty name drops through to its file.
  if (!lib->is_ttf_font() && !lib->name().empty()) return lib->name().to_cp936();
  return lib->file_name()[0] ? lib->file_name() : fallback;
}

// The style named Standard exists in a new database already, so it is edited in place; the others
// are added through export_text_style. Both ways end in ctx.textStyles, keyed by the kernel's
// cp936 name.
void export_text_styles(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "Text_Style";
  OdDbDatabase* db = ctx.db;
  auto standard = odOpen<OdDbTextStyleTableRecord>(db->getTextStyleStandardId());
  GX_Object* head = d.text_style_list().get_head();
  if (!head) {
    if (standard) standard->setBigFontFileName(u"GBCBIG.SHX");
    return;
  }
  static const std::string kFangSong = zy::utf8_to_cp936("仿宋_GB2312");
  static const std::string kKaiTi = zy::utf8_to_cp936("楷体_GB2312");
  std::unordered_set<std::string> seen;
  for (GX_Object* o = head; o; o = o->next()) {
    auto* s = dynamic_cast<GX_Text_Style*>(o);
    if (!s) continue;
    const std::string name = s->name().to_cp936();
    // The first style of a given exact name wins; later ones are passed over before anything is
    // written.
    if (!seen.insert(name).second) continue;
    const std::string font = font_file_of(s->font_lib(), "txt.shx");
    // This shape file serves as no text font here, so a style that uses it gets neither a record
    // nor an entry in ctx.textStyles.
    if (font == "ltypeshp.shx") continue;
    const bool ttf = s->font_lib() && s->font_lib()->is_ttf_font();
    std::string typeface;
    if (ttf) {
      typeface = s->font_lib()->name().to_cp936();
      // A face name that merely begins with one of the two families is cut back to the family
      // name. The comparison is by cp936 bytes, hence the converted constants; a shorter name
      // cannot match.
      for (const std::string* cut : {&kFangSong, &kKaiTi})
        if (typeface.compare(0, cut->size(), *cut) == 0) typeface = *cut;
    }
    const std::string bigFont = s->big_font_lib() ? font_file_of(s->big_font_lib(), "") : "";
    record_step(ctx, "text style " + name, [&] {
      if (equal_no_case(name, "Standard")) {
        if (!standard) return;
        standard->setIsShapeFile(false);
        standard->setTextSize(s->height());
        standard->setXScale(kit_width_factor(s->width_scale()));
        standard->setObliquingAngle(s->oblique_angle());
        // A TrueType style is set by typeface alone, so its big font is left out; a shape font is
        // set by file, with the big font beside it if there is one.
        if (ttf) {
          standard->setFont(od_text(typeface), false, false, 1, 1);
        } else {
          standard->setFileName(od_text(font));
          if (!bigFont.empty()) standard->setBigFontFileName(od_text(bigFont));
        }
        standard->setIsBackwards(s->font_style() & GX_Text_Style::style_backward);
        standard->setIsUpsideDown(s->font_style() & GX_Text_Style::style_upside_down);
        standard->setIsVertical(s->font_style() & GX_Text_Style::style_vertical);
        ctx.textStyles[name] = standard->objectId();
        return;
      }
      OdString face;
      OdString big;
      // A shape font with a big font keeps its files and gets no typeface. In the remaining cases
      // the font manager is asked for the face belonging to the file; if it knows none, face stays
      // empty and the style rests on the file name.
      if (!bigFont.empty() && !ttf) {
        big = od_text(bigFont);
      } else {
        char buf[64] = {};
        if (g_font_manage.get_fontname_by_filename(font.c_str(), buf, sizeof buf))
          face = od_text(buf);
      }
      ctx.textStyles[name] =
          export_text_style(db, od_name(name), s->height(), s->width_scale(), s->oblique_angle(),
                            face, big, od_text(font), s->font_style());
    });
  }
}

void export_dim_styles(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "Dim_Style";
  auto table = odOpen<OdDbDimStyleTable>(ctx.db->getDimStyleTableId());
  for (GX_Object* o = d.dim_style_list().get_head(); o; o = o->next()) {
    auto* s = dynamic_cast<GX_Dim_Style*>(o);
    if (!s) continue;
    const std::string name = s->name().to_cp936();
    // These two names are left to the database: the kernel's values for them are not written and
    // ctx.dimStyles gets no entry from here.
    if (equal_no_case(name, "ISO-25") || equal_no_case(name, "Standard")) continue;
    record_step(ctx, "dimension style " + name, [&] {
      if (table->has(od_name(name))) return;
      auto rec = odNew<OdDbDimStyleTableRecord>();
      rec->setName(od_name(name));
      // Record colours apply because this is a table record and not an entity override; DIMAUNIT
      // is left out, and the database's own DIMFIT stands in where the style's is no fit value.
      for (const auto& [var, value] :
           dim_style_values(*s, DimColors::Record, false, ctx.db->getDIMFIT()))
        rec->vars().set(var, value);
      ctx.dimStyles[name] = table->add(rec.get());
    });
  }
}

void export_linetypes(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "Line_type";
  auto table = odOpen<OdDbLinetypeTable>(ctx.db->getLinetypeTableId());
  std::unordered_set<std::string> seen;
  for (GX_Object* o = d.line_type_list().get_head(); o; o = o->next()) {
    auto* lt = dynamic_cast<GX_Line_Type*>(o);
    if (!lt) continue;
    const std::string name = lt->name();
    if (!seen.insert(name).second) continue;
    ctx.phase = "Linetype " + name;
    // The database's own ByLayer, ByBlock and Continuous stay as they are.
    if (name.empty() || table->has(od_name(name))) continue;
    record_step(ctx, "line type " + name, [&] {
      // The record enters the table and ctx.linetypes before its dashes are set, so if a dash call
      // throws, layers and entities still find the linetype by name.
      const OdDbObjectId id =
          add_linetype_record(ctx.db, od_name(name), od_text(linetype_comments(lt->desc())));
      ctx.linetypes[name] = id;
      auto rec = odOpen<OdDbLinetypeTableRecord>(id);
      const GX_Linetype_Loop& loop = lt->linetype_loop();
      // With no element or a single one there is no pattern to repeat, so the record gets two
      // dashes of 5.0 and the matching length 10.0.
      if (loop.count() <= 1) {
        rec->setNumDashes(2);
        rec->setDashLengthAt(0, 5.0);
        rec->setDashLengthAt(1, 5.0);
        rec->setPatternLength(10.0);
        return;
      }
      // The formats hold twelve dashes; a longer pattern keeps its first twelve.
      const int n = std::min(loop.count(), OdDbLinetypeTableRecord::kMaxDashes);
      rec->setNumDashes(n);
      const GX_Linetype_Node* node = loop.head();
      // The null test on node ends the loop early if the list is shorter than its count says.
      for (int i = 0; i < n && node; ++i, node = node->next()) rec->setDashLengthAt(i, node->val());
      rec->setPatternLength(lt->pattern_length());
    });
  }
}

// Every setting a layer record holds. Layer "0" keeps the database's colour when the kernel
// gives none (0).
void fill_layer(Export_Context& ctx, const GX_Layer& l, OdDbLayerTableRecord& rec, bool zero) {
  // Shared by layer "0", which is edited in place, and by new layers, whose record is filled
  // before it joins the table.
  rec.setIsFrozen(l.freeze());
  rec.setIsLocked(l.lock());
  // Off is its own switch: a frozen layer is not off for being frozen.
  rec.setIsOff(!(l.lay_flag() & GX_Layer::flag_visible));
  rec.setIsPlottable(l.plot());
  if (l.true_colour()) rec.setColor(true_color(int32_t(l.color())));
  else if (!zero || l.color() != 0) rec.setColor(kit_color(int32_t(l.color())));
  rec.setLineWeight(l.width());
  // Linetypes must be exported by now. A layer whose linetype has no name, or cannot be found,
  // keeps the record's default instead of getting a null id.
  if (const GX_Line_Type* lt = l.line_type(); lt && lt->name()[0]) {
    const OdDbObjectId id = linetype_id(ctx, lt->name());
    if (!id.isNull()) rec.setLinetypeObjectId(id);
  }
  if (!l.plot_style().empty())
    rec.setPlotStyleName(odPlotStyleNameId(*ctx.db, od_text(l.plot_style())));
}

// Layers with plot-style names make the drawing print by named styles; the others print
// with the default one.
void export_plot_style_mode(Export_Context& ctx) {
  bool named = false;
  for (const auto& [layer, id] : ctx.layers) named = named || !layer->plot_style().empty();
  if (!named) return;
  record_step(ctx, "plot style names", [&] {
    // PSTYLEMODE 0 means named plot styles. Once the drawing is in that mode, the layers still
    // without a style are given "Normal", so that none is left with a null plot style; those
    // fill_layer has set are not touched.
    ctx.db->setSysVar(u"PSTYLEMODE", OdResBuf::newRb(290, int32_t(0)).get());
    const OdDbObjectId normal = odPlotStyleNameId(*ctx.db, u"Normal");
    for (const auto& [layer, id] : ctx.layers)
      if (auto rec = odOpen<OdDbLayerTableRecord>(id); rec && rec->plotStyleNameId().isNull())
        rec->setPlotStyleName(normal);
  });
}

void export_layers(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "Layer";
  for (GX_Object* o = d.layer_list().get_head(); o; o = o->next()) {
    auto* l = dynamic_cast<GX_Layer*>(o);
    if (!l) continue;
    const std::string name = l->name().to_cp936();
    record_step(ctx, "layer " + name, [&] {
      // Layer "0" is always in the database and export_layer would find its name taken and leave
      // it unchanged, so its settings are written onto the existing record here.
      if (name == "0") {
        auto zero = odOpen<OdDbLayerTableRecord>(ctx.db->getLayerZeroId());
        fill_layer(ctx, *l, *zero, true);
        ctx.layers[l] = zero->objectId();
        return;
      }
      const OdDbObjectId id = export_layer(ctx, *l);
      // A null id means the name was in the table already and export_layer has put the mapping in
      // ctx.layers itself; storing the null would overwrite that good entry.
      if (!id.isNull()) ctx.layers[l] = id;
    });
  }
  export_plot_style_mode(ctx);
  // The drawing's current layer, where the database has it.
  if (const GX_Layer* current = d.current_layer()) {
    const auto it = ctx.layers.find(current);
    // The current layer may have been refused above, in which case it is not in the map and CLAYER
    // stays as the database has it.
    if (it != ctx.layers.end())
      if (auto rec = odOpen<OdDbLayerTableRecord>(it->second))
        record_step(ctx, "current layer " + current->name().to_cp936(), [&] {
          ctx.db->setSysVar(u"CLAYER", OdResBuf::newRb(8, rec->getName()).get());
        });
  }
}

void export_blocks(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "block";
  ctx.renumbered = 0;
  for (GX_Object* o = d.block_list().get_head(); o; o = o->next()) {
    auto* b = dynamic_cast<GX_Block*>(o);
    if (!b) continue;
    const std::string name = b->name().to_cp936();
    // Names with a star are filtered by exported_anonymous: "*Model_Space" and "*D5" are passed
    // over here, "*U5" goes on. A "*D" block can still be written when something calls
    // export_block for it directly.
    if (!name.empty() && name[0] == '*' && !exported_anonymous(name)) continue;
    record_step(ctx, "block " + name, [&] { export_block(ctx, *b); });
    ctx.phase = "block";
  }
}

void export_viewport(Export_Context& ctx) {
  ctx.phase = "viewport";
  GX_Draw_Render* render = ctx.op ? ctx.op->draw_render() : nullptr;
  if (!render) return;
  auto vp = odOpen<OdDbViewportTableRecord>(ctx.db->activeViewportId());
  if (!vp) return;
  const Zy_Pt &a = render->lt(), &b = render->rb();
  // The two corners become a centre and a size: (0, 100) and (200, 0) give width 200, height 100
  // and centre (100, 50). Taking the absolute value makes the corner order irrelevant.
  const double w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
  // A view never painted has no rectangle to keep.
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return;
  vp->setCenterPoint({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
  vp->setWidth(w);
  vp->setHeight(h);
}

// One paper layout's viewports, after the overall one the layout has already.
void export_layout_viewports(Export_Context& ctx, const GX_Layout& l, OdDbBlockTableRecord& paper) {
  // Number 1 is the layout's overall viewport, so the kernel's viewports count on from 2 in list
  // order.
  int number = 2;
  for (const GX_Layout_Viewport& v : l.viewports()) {
    auto vp = odNew<OdDbViewport>();
    vp->setDatabaseDefaults(ctx.db);
    vp->setCenterPoint({v.centre.x, v.centre.y, 0});
    vp->setWidth(v.width);
    vp->setHeight(v.height);
    vp->setViewTarget({v.target.x, v.target.y, v.target.z});
    vp->setViewCenter({v.view_centre.x, v.view_centre.y});
    vp->setViewHeight(v.view_height);
    vp->setTwistAngle(v.twist);
    vp->setNumber(number++);
    // Frozen layers are found by kernel pointer in ctx.layers, so the layers must be exported
    // first; one that was refused is left off the list.
    for (const GX_Layer* frozen : v.frozen_layers)
      if (auto it = ctx.layers.find(frozen); it != ctx.layers.end())
        vp->addFrozenLayer(it->second);
    paper.appendOdDbEntity(vp.get());
  }
}

// The page setup an open kept, as the layout's sheet; the paper size the kit keeps for
// itself is in millimetres.
void export_page_setup(const GX_Page_Setup& from, OdDbLayout& to) {
  if (!from.kept) return;
  OdDbPlotSettingsData p;
  p.pageSetup = od_text(from.name), p.device = od_text(from.device);
  p.paperName = od_text(from.paper), p.plotView = od_text(from.view);
  p.styleSheet = od_text(from.style_sheet);
  p.plotFlags = from.flags, p.units = from.units, p.rotation = from.rotation;
  p.plotType = from.plot_type, p.scaleType = from.scale_type;
  std::copy(std::begin(from.margins), std::end(from.margins), p.margins);
  std::copy(std::begin(from.window), std::end(from.window), p.window);
  p.paperWidth = from.paper_width, p.paperHeight = from.paper_height;
  p.paperUnits = from.scale_paper, p.drawingUnits = from.scale_drawing, p.scale = from.scale;
  p.plotOrigin = {from.origin.x, from.origin.y};
  p.imageOrigin = {from.image_origin.x, from.image_origin.y};
  p.shadeMode = from.shade_mode, p.shadeResolution = from.shade_resolution;
  p.shadeDpi = from.shade_dpi;
  to.setPlotSettings(p);
  // With units 0 the sheet is in inches: 8.5 by 11 becomes 215.9 by 279.4. Other units are passed
  // on unscaled. The bounds on the next lines turn away zero, negative, NaN and huge sizes, and
  // the kit then keeps its own paper size.
  const double mm = from.units == 0 ? 25.4 : 1.0;
  const double w = from.paper_width * mm, h = from.paper_height * mm;
  if (w > 0 && h > 0 && w < 1e7 && h < 1e7) to.setPaperSize(w, h);
}

// The database's own paper layout, renamed for the drawing's first one.
OdDbObjectId first_paper_layout(Export_Context& ctx, const OdString& name) {
  const OdDbObjectId id = odOpen<OdDbBlockTableRecord>(ctx.db->getPaperSpaceId())->getLayoutId();
  auto layout = odOpen<OdDbLayout>(id);
  auto dict = odOpen<OdDbDictionary>(ctx.db->getLayoutDictionaryId());
  if (!layout || !dict) odThrow(eNullObjectId);
  if (layout->getLayoutName() != name) {
    // A name that differs only in case ("layout1") is this layout's own.
    if (dict->has(name) && !odNamesEqual(layout->getLayoutName(), name))
      odThrow(eDuplicateRecordName, odUtf8(name));
    // The old key goes first, while the layout still answers with its old name; after
    // setLayoutName that name could no longer be asked for, and the dictionary would hold the
    // layout under two keys.
    dict->remove(layout->getLayoutName());
    layout->setLayoutName(name);
    dict->setAt(name, layout.get());
  }
  return id;
}

// Every paper layout with its name, tab, paper entities and viewports, in the drawing's
// order; the drawing's current one is current in the database too (TILEMODE 0).
void export_layouts(Export_Context& ctx, GX_Drawing& d) {
  ctx.phase = "layout";
  OdDbObjectId current;
  int tab = 0;
  for (GX_Object* o = d.layout_list().get_head(); o; o = o->next()) {
    auto* l = dynamic_cast<GX_Layout*>(o);
    if (!l) continue;
    std::string name = l->name().to_cp936();
    // An unnamed empty layout stands in for a file that had none.
    if (name.empty() && !l->object_list().get_head() && l->viewports().empty()) continue;
    ++tab;
    if (name.empty()) name = "Layout" + std::to_string(tab);
    record_step(ctx, "layout " + name, [&] {
      // The database comes with one paper layout, which the first exported layout takes over;
      // creating a new one for it would leave an extra empty tab.
      const OdDbObjectId id = tab == 1 ? first_paper_layout(ctx, od_name(name))
                                       : ctx.db->createLayout(od_name(name));
      auto layout = odOpen<OdDbLayout>(id);
      layout->setTabOrder(tab);
      export_page_setup(l->page_setup(), *layout);
      auto paper = odOpen<OdDbBlockTableRecord>(layout->getBlockTableRecordId());
      export_entity(ctx, l->object_list().get_head(), paper->objectId());
      export_layout_viewports(ctx, *l, *paper);
      // Reached only if everything before it in the step succeeded, so a layout that failed
      // halfway is not made current. The switch itself waits until the loop is done.
      if (l->is_current()) current = id;
    });
    ctx.phase = "layout";
  }
  if (!current.isNull())
    record_step(ctx, "current layout", [&] { ctx.db->setCurrentLayout(current); });
}

}  // namespace

bool exported_anonymous(const std::string& name) {
  // The letter after the star decides, in either case: "*u12" and "*U12" both pass, "*D3" does
  // not, and a lone "*" is too short to have a letter.
  if (name.size() < 2 || name[0] != '*') return false;
  if (equal_no_case(name.substr(0, 6), "*Model") || equal_no_case(name.substr(0, 6), "*Paper"))
    return false;
  switch (std::toupper(static_cast<unsigned char>(name[1]))) {
    case 'X':
    case 'U':
    case 'A':
    case 'E':
    case 'T':
      return true;
    default:
      return false;
  }
}

std::string linetype_comments(const std::string& desc) {
  // Looks for the drawn sample in the description: the text after the first space that is followed
  // by neither a space nor a letter. "Dashed __ __" has its space at index 6 and an underscore at
  // 7, so the result is "__ __".
  for (size_t i = 0; i + 1 < desc.size(); ++i) {
    if (desc[i] != ' ') continue;
    const unsigned char c = static_cast<unsigned char>(desc[i + 1]);
    if (c != ' ' && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return desc.substr(i + 1);
  }
  // No sample was found, so the last word is kept: "Dash dot" gives "dot", and text without a
  // space comes back whole.
  const size_t last = desc.rfind(' ');
  return last == std::string::npos ? desc : desc.substr(last + 1);
}

// The record is added without any dashes; the caller opens the returned id and sets the pattern.
OdDbObjectId add_linetype_record(OdDbDatabase* db, const OdString& name, const OdString& comments) {
  auto table = odOpen<OdDbLinetypeTable>(db->getLinetypeTableId());
  auto rec = odNew<OdDbLinetypeTableRecord>();
  rec->setName(name);
  rec->setComments(comments);
  return table->add(rec.get());
}

OdDbObjectId export_text_style(OdDbDatabase* db, const OdString& name, double height,
                               double width, double oblique, const OdString& typeface,
                               const OdString& bigFont, const OdString& fontFile,
                               int32_t fontStyle) {
  auto table = odOpen<OdDbTextStyleTable>(db->getTextStyleTableId());
  auto rec = odNew<OdDbTextStyleTableRecord>();
  rec->setName(name);
  rec->setIsShapeFile(false);
  rec->setTextSize(height);
  rec->setXScale(kit_width_factor(width));
  rec->setObliquingAngle(oblique);
  // A font file ending in "pfb" is replaced by txt.shx; the length test keeps the subtraction from
  // wrapping round on names under three characters.
  const bool pfb = fontFile.size() >= 3 && fontFile.compare(fontFile.size() - 3, 3, u"pfb") == 0;
  rec->setFileName(pfb ? OdString(u"txt.shx") : fontFile);
  if (!bigFont.empty()) rec->setBigFontFileName(bigFont);
  // The typeface is applied after the file name, and only when there is one; an empty face leaves
  // the style on its font file.
  if (!typeface.empty()) rec->setFont(typeface, false, false, 1, 1);
  rec->setIsBackwards(fontStyle & GX_Text_Style::style_backward);
  rec->setIsUpsideDown(fontStyle & GX_Text_Style::style_upside_down);
  rec->setIsVertical(fontStyle & GX_Text_Style::style_vertical);
  return table->add(rec.get());
}

// Returns the new record's id, or null when the table has the name already. In that case the
// existing record is mapped in ctx.layers and its settings are left alone.
OdDbObjectId export_layer(Export_Context& ctx, GX_Layer& l) {
  auto table = odOpen<OdDbLayerTable>(ctx.db->getLayerTableId());
  const OdString name = od_name(l.name());
  if (table->has(name)) {
    // Entities on it still find it.
    ctx.layers.emplace(&l, table->getAt(name));
    return {};
  }
  auto rec = odNew<OdDbLayerTableRecord>();
  rec->setName(name);
  fill_layer(ctx, l, *rec, false);
  return table->add(rec.get());
}

namespace {

// Writes one block whose nested blocks are written (or being written) already.
OdDbObjectId write_block(Export_Context& ctx, GX_Block& b, const std::string& name) {
  auto table = odOpen<OdDbBlockTable>(ctx.db->getBlockTableId());
  const bool anonymous = !name.empty() && name[0] == '*';
  auto rec = odNew<OdDbBlockTableRecord>();
  if (anonymous) {
    // Only the type letter is passed on; the kit chooses the number when the record is added. The
    // letter is made upper case, so "*x12" is handed over as "*X".
    OdString given = u"*X";
    given[1] = char16_t(std::toupper(static_cast<unsigned char>(name[1])));
    // A dimension's block written for a reference has no dimension in the file: it is an
    // anonymous block like any other.
    if (given[1] == u'D') given[1] = u'U';
    rec->setName(given);
  } else {
    rec->setName(od_name(name));
  }
  const Zy_Pt& base = b.base_pos();
  rec->setOrigin({base.x, base.y, base.z});
  if (const char* path = b.prop_list().get_val(kXrefPathProp); path && *path)
    rec->setPathName(od_text(path));
  const OdDbObjectId id = table->add(rec.get());
  // Mapped before the members are exported, so that anything among them that refers to this block
  // already finds its id.
  ctx.blocks.emplace(&b, id);
  if (anonymous && (name[1] == 'X' || name[1] == 'x')) {
    const std::string given = odUtf8(rec->getName());
    // The final name can be read only after the add. If "*X12" came out as "*X3", the entry is 12
    // to 3, taken from the digits after the star and letter; emplace keeps the first entry if an
    // old number turns up twice.
    ctx.newNumber.emplace(std::atoi(name.c_str() + 2), std::atoi(given.c_str() + 2));
    ++ctx.renumbered;
  }
  export_entity(ctx, b.object_list().get_head(), id);
  for (const std::unique_ptr<GX_Object>& a : b.att_list()) {
    const auto* text = dynamic_cast<const GX_Text*>(a.get());
    if (!text) continue;
    auto def = odNew<OdDbAttributeDefinition>();
    def->setDatabaseDefaults(ctx.db);
    fill_attribute(ctx, *text, *def);
    def->setTag(od_text(text->tag()));
    def->setPrompt(od_text(text->prompt()));
    if (const char* kept = text->prop_list().get_val(kAttFlagsProp))
      def->setAttributeFlags(std::atoi(kept) & 0x1E);
    def->setInvisible(!text->visibility());
    rec->appendOdDbEntity(def.get());
  }
  return id;
}

}  // namespace

// Gives the block's id, writing the block and those it inserts if need be. A block counts as done
// once it is in ctx.blocks and as under way while in ctx.visiting; checking both ends cycles and
// keeps shared blocks from being written twice.
OdDbObjectId export_block(Export_Context& ctx, GX_Block& root) {
  // Blocks the members refer to first, so that their references find them: depth first, on
  // a stack of our own, as a chain of references may be as long as the drawing. A block
  // stays in `visiting` while it is on the stack, so a reference back to it is seen.
  struct Frame {
    GX_Block* block;
    GX_Object* next;  // the member to look at next
  };
  std::vector<Frame> stack;
  // Pushes a block unless it is done, under way, or has an ordinary name the table holds already;
  // in that last case it is mapped to the existing record. Anonymous names skip the table test,
  // since they are numbered afresh on adding.
  auto enter = [&](GX_Block& b) {
    if (ctx.blocks.count(&b) || !ctx.visiting.insert(&b).second) return;
    const std::string name = b.name().to_cp936();
    const bool anonymous = !name.empty() && name[0] == '*';
    auto table = odOpen<OdDbBlockTable>(ctx.db->getBlockTableId());
    if (!anonymous && table->has(od_name(name))) {
      ctx.blocks.emplace(&b, table->getAt(od_name(name)));
      ctx.visiting.erase(&b);
      return;
    }
    stack.push_back({&b, b.object_list().get_head()});
  };
  // If write_block throws, the frames still on the stack are taken out of ctx.visiting. Otherwise
  // those blocks would look under way for good, and their own later export would be turned away.
  // It is declared after the stack so that it runs before the stack is destroyed.
  struct Leave {
    Export_Context& c;
    std::vector<Frame>& s;
    ~Leave() {
      for (const Frame& f : s) c.visiting.erase(f.block);
    }
  } leave{ctx, stack};
  if (auto done = ctx.blocks.find(&root); done != ctx.blocks.end()) return done->second;
  if (ctx.visiting.count(&root)) return {};  // reached again while it is being written
  enter(root);
  OdDbObjectId rootId;
  while (!stack.empty()) {
    Frame& f = stack.back();
    GX_Block* nested = nullptr;
    // The loop steps past the found insert before it stops, so when this frame is on top again the
    // scan goes on from the next member.
    for (; f.next && !nested; f.next = f.next->next()) {
      auto* ins = dynamic_cast<GX_Insert*>(f.next);
      GX_Block* n = ins ? ins->block() : nullptr;
      // A block that inserts one further down the stack is not descended into. With A holding B
      // and B holding A, B is written first, while A is still under way.
      if (!n || ctx.blocks.count(n) || ctx.visiting.count(n)) continue;
      const std::string name = n->name().to_cp936();
      if (!name.empty() && name[0] == '*' && !exported_anonymous(name)) continue;
      nested = n;
    }
    if (nested) {
      enter(*nested);
      // enter may have grown the vector and left f dangling, so the top frame is fetched anew on
      // the next round.
      continue;
    }
    GX_Block* b = f.block;
    const OdDbObjectId id = write_block(ctx, *b, b->name().to_cp936());
    if (b == &root) rootId = id;
    ctx.visiting.erase(b);
    stack.pop_back();
  }
  return rootId;
}

void export_drawing(Export_Context& ctx, bool selectionOnly, GX_Drawing* drawing) {
  // An explicit drawing wins over the operation's own; with neither, the export stops here before
  // the database is touched.
  GX_Drawing* d = drawing ? drawing : (ctx.op ? ctx.op->drawing() : nullptr);
  if (!d) odThrow(eNullObjectPointer);
  export_header(ctx, *d);
  export_text_styles(ctx, *d);
  export_dim_styles(ctx, *d);
  export_linetypes(ctx, *d);
  export_layers(ctx, *d);
  export_blocks(ctx, *d);
  const OdDbObjectId model = ctx.db->getModelSpaceId();
  // Set before any model entity is written; export_groups runs after the spaces and shares the
  // same context.
  ctx.modelList = &d->open_obj_list();
  // A selection goes to model space and brings no layouts, though the header, the tables and the
  // blocks are still written in full.
  if (selectionOnly)
    export_entity(ctx, d->selection(), model);
  else
    export_entity(ctx, d->open_obj_list().get_head(), model);
  if (!selectionOnly) export_layouts(ctx, *d);
  // After every space is written, so that a group finds its paper members too.
  export_groups(ctx);
  export_viewport(ctx);
}

}  // namespace zydwg
