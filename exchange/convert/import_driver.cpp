#include "exchange/convert/import_driver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_entities.h"
#include "exchange/frame/call_frame.h"
#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/db_layouts.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_ttf_files.h"
#include "platform/numfmt.h"
#include "platform/ui_service.h"

namespace zydwg {

namespace {

template <class Table, class Fn>
void each_record(const OdDbObjectId& tableId, Fn fn) {
  auto table = odOpen<Table>(tableId);
  if (!table) return;
  for (OdDbSymbolTableIterator it = table->newIterator(); !it.done(); it.step())
    if (OdDbSymbolTableRecordPtr rec = it.getRecord()) fn(*rec);
}

// ---- header ----

void import_header(Import_Context& ctx) {
  if (ctx.op) {
    GX_System_Setting& s = ctx.op->system_setting();
    // DIMFIT is the sixth integer default of new dimension styles.
    s.set_long_val(gx_setting::long_dim_ints_first + 5, ctx.db.getDIMFIT());
    s.set_short_val(gx_setting::short_measurement, uint16_t(ctx.db.getMEASUREMENT() ? 1 : 0));
    // LWDISPLAY: whether views show line weights (printing always does).
    try {
      OdResBufPtr lw = ctx.db.getSysVar(u"LWDISPLAY");
      s.set_bool_val(gx_setting::flag_draw_line_widths, lw && lw->getInt32() != 0);
    } catch (const OdError&) {
    }
  }
  // USERR1 carries the object-id counter of drawings this plug-in wrote.
  const double r = ctx.db.getUSERR1();
  if (finite(r) && std::fabs(r) < 2147483647.0) ctx.drawing.max_system_id(int32_t(std::trunc(r)));
  // The creation date (Julian day) goes where the export looks for it, so a save keeps it; a
  // drawing that already has one keeps its own.
  const double created = ctx.db.getTDCREATE();
  GX_Prop_List& info = ctx.drawing.drawing_info().prop_list();
  if (finite(created) && created > 0.0 && !info.find_prop_node("*TDCREATE"))
    info.add("*TDCREATE", "*TDCREATE", zy::format_double(created, 17).c_str(), 0, "", "", "");
  for (const Header_Var& v : kUnitVars) {
    std::string value;
    try {
      OdResBufPtr rb = ctx.db.getSysVar(odWide(v.name));
      if (!rb) continue;
      value = v.real ? zy::format_double(rb->getDouble(), 17) : std::to_string(rb->getInt32());
    } catch (const OdError&) {
      continue;
    }
    const std::string key = std::string("*$") + v.name;
    if (info.find_prop_node(key.c_str()))
      info.set_prop(key.c_str(), key.c_str(), value.c_str(), 0, "", "", "");
    else
      info.add(key.c_str(), key.c_str(), value.c_str(), 0, "", "", "");
  }
}

// ---- viewports ----

void view_corners(GX_Named_View& v, const OdDbViewportTableRecord& rec) {
  const OdGePoint2d c = rec.centerPoint();
  const OdGePoint3d t = rec.target();
  const double w = rec.width(), h = rec.height();
  v.lt(Zy_Pt(c.x + t.x - w / 2, c.y + t.y + h / 2, 0));
  v.rb(Zy_Pt(c.x + t.x + w / 2, c.y + t.y - h / 2, 0));
}

void import_viewports(Import_Context& ctx, bool corners_only) {
  each_record<OdDbViewportTable>(ctx.db.getViewportTableId(), [&](OdDbSymbolTableRecord& r) {
    auto& rec = static_cast<OdDbViewportTableRecord&>(r);
    GX_Named_View* view = nullptr;
    api_gx_create_viewport(view, kit_text(rec.getName()).c_str());
    if (!view) return;
    if (!corners_only) {
      const OdGePoint2d c = rec.centerPoint();
      const OdGePoint3d t = rec.target();
      const OdGeVector3d d = rec.viewDirection();
      const double dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      Zy_Vec z(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
      if (dl > 0 && finite(dl)) z = Zy_Vec(d.x / dl, d.y / dl, d.z / dl);
      // x = (0,0,1) x d
      Zy_Vec cx(-z.y, z.x, 0);
      const double cl = std::hypot(cx.x, cx.y);
      if (cl <= 1e-10) {
        if (z.z >= 0) {
          x = Zy_Vec(1, 0, 0), y = Zy_Vec(0, 1, 0), z = Zy_Vec(0, 0, 1);
        } else {
          x = Zy_Vec(-1, 0, 0), y = Zy_Vec(0, 1, 0), z = Zy_Vec(0, 0, -1);
        }
      } else {
        x = Zy_Vec(cx.x / cl, cx.y / cl, 0);
        y = Zy_Vec(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
      }
      view->view_target(to_pt(t));
      view->mode_center(Zy_Pt(c.x, c.y, 0));
      view->paper_height(rec.height());
      view->paper_width(rec.width());
      view->twist_angle(rec.viewTwist());
      view->z_direction(z);
      view->y_direction(y);
      view->x_direction(x);
    }
    view_corners(*view, rec);
  });
}

// ---- text styles ----

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with_dot_ext(const std::string& s) { return s.size() >= 4 && s[s.size() - 4] == '.'; }

std::string with_shx(std::string s) {
  if (!ends_with_dot_ext(s)) s += ".shx";
  return s;
}

enum class Style_Variant { Full, Lower, Plain };

void import_text_styles(Import_Context& ctx, Style_Variant variant) {
  each_record<OdDbTextStyleTable>(ctx.db.getTextStyleTableId(), [&](OdDbSymbolTableRecord& r) {
    auto& rec = static_cast<OdDbTextStyleTableRecord&>(r);
    OdString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitch = 0;
    rec.font(typeface, bold, italic, charset, pitch);
    const std::string name = kit_text(rec.getName());
    std::string file = kit_text(rec.fileName());
    long flags = 0;
    auto orient = [&] {
      if (rec.isBackwards()) flags += 128;
      if (rec.isUpsideDown()) flags += 64;
      if (rec.isVertical()) flags += 256;
    };
    GX_Text_Style* made = nullptr;
    if (!typeface.empty()) {
      flags = bold ? 5 : 1;
      if (italic) flags += 8;
      orient();
      const std::string face = lower_mbcs(kit_text(typeface));
      std::string big;
      if (variant == Style_Variant::Full) {
        if (face == "simsun") file = "SimSun.TTC";
        else if (face == "\xBF\xAC\xCC\xE5_gb2312") file = "SIMKAI.TTF";  // 楷体_gb2312
      }
      if (variant != Style_Variant::Plain) {
        file = lower_mbcs(file);
        if (file == "simsun.ttf") file = "simsun.ttc";
      }
      if (variant == Style_Variant::Full && (file == "txt" || file == "txt.shx"))
        big = "gbcbig.shx";
      const bool created = api_gx_create_text_style(
          made, name.c_str(), file.c_str(), big.empty() ? nullptr : big.c_str(), rec.textSize(),
          rec.xScale(), rec.obliquingAngle(), 0.0, flags, 0);
      // The library is the font cache's, shared by every style: only the one made from
      // this very file is named after the face (not a fallback standing in for it).
      GX_Font_Library* lib = made ? made->font_lib() : nullptr;
      if (created && lib && lower_mbcs(base_name(lib->file_name())) == lower_mbcs(file)) {
        if (variant == Style_Variant::Full) {
          lib->name() = face.c_str();
        } else if (variant == Style_Variant::Lower) {
          // 仿宋_GB2312 with anything after it is the same face.
          static const char kFangSong[] = "\xB7\xC2\xCB\xCE_GB2312";
          const std::string lib_name = lib->name().to_cp936();
          if (lib_name.size() > 11 && lib_name.compare(0, 11, kFangSong) == 0)
            lib->name() = kFangSong;
        }
      }
      if (!created) made = nullptr;
    } else {
      const std::string bigRaw = kit_text(rec.bigFontFileName());
      flags = bigRaw.empty() ? 0 : 2;
      orient();
      if (name.empty()) return;  // a shape file entry
      file = with_shx(file);
      const std::string big = bigRaw.empty() ? std::string() : with_shx(bigRaw);
      if (!api_gx_create_text_style(made, name.c_str(), file.c_str(),
                                    big.empty() ? nullptr : big.c_str(), rec.textSize(),
                                    rec.xScale(), rec.obliquingAngle(), 0.0, flags, 0))
        made = nullptr;
    }
    if (made) ctx.add_text_style(made);
  });
}

// ---- line types ----

void import_line_types(Import_Context& ctx) {
  each_record<OdDbLinetypeTable>(ctx.db.getLinetypeTableId(), [&](OdDbSymbolTableRecord& r) {
    auto& rec = static_cast<OdDbLinetypeTableRecord&>(r);
    const std::string name = kit_text(rec.getName());
    const std::string lower = lower_mbcs(name);
    if (lower == "bylayer" || lower == "byblock" || lower == "continuous") return;
    // A drawing type whose name is exactly the lower-cased one is the same type.
    if (GX_Line_Type* t = ctx.line_type(name); t && lower == t->name()) return;
    const int n = std::max(0, rec.numDashes());
    const auto count = size_t(n);
    std::vector<double> len(count), scale(count), rot(count), ox(count), oy(count);
    std::vector<short> abs(count), shape(count);
    for (int i = 0; i < n; ++i) {
      const auto k = size_t(i);
      len[k] = rec.dashLengthAt(i);
      scale[k] = rec.shapeScaleAt(i);
      rot[k] = rec.shapeRotationAt(i);
      ox[k] = rec.shapeOffsetAt(i).x;
      oy[k] = rec.shapeOffsetAt(i).y;
      abs[k] = rec.shapeIsUcsOrientedAt(i) ? 1 : 0;
      shape[k] = short(rec.shapeNumberAt(i));
    }
    GX_Line_Type* lt = nullptr;
    api_gx_create_line_type(lt, name.c_str(), "", rec.patternLength(), n, len.data(), scale.data(),
                            rot.data(), ox.data(), oy.data(), abs.data(), shape.data());
    if (lt) ctx.add_line_type(lt);
  });
}

// ---- layers ----

// True when the drawing prints by named plot styles (PSTYLEMODE 0); by colour, a layer's
// plot-style name means nothing.
bool named_plot_styles(const OdDbDatabase& db) {
  try {
    OdResBufPtr v = db.getSysVar(u"PSTYLEMODE");
    return v && v->getInt32() == 0;
  } catch (const OdError&) {
    return false;
  }
}

void import_layers(Import_Context& ctx, bool with_weight) {
  const bool named_styles = named_plot_styles(ctx.db);
  each_record<OdDbLayerTable>(ctx.db.getLayerTableId(), [&](OdDbSymbolTableRecord& r) {
    auto& rec = static_cast<OdDbLayerTableRecord&>(r);
    const std::string name = kit_text(rec.getName());
    const bool off = rec.isOff() || (rec.color().isByACI() && rec.colorIndex() < 0);
    GX_Layer* layer = nullptr;
    if (api_gx_create_layer(layer, name.c_str(), long(layer_colour(rec.color())), 1, !off,
                            rec.isLocked(), rec.isFrozen(), nullptr)) {
      ctx.add_layer(layer);
      layer->plot(rec.isPlottable());
      layer->true_colour(rec.color().isByColor());
    }
    if (!layer) return;
    if (auto lt = odOpen<OdDbLinetypeTableRecord>(rec.linetypeObjectId())) {
      const std::string ltn = kit_text(lt->getName());
      if (ltn != "Continuous")
        if (GX_Line_Type* t = ctx.line_type(ltn)) layer->line_type(t);
    }
    if (with_weight) layer->width(int16_t(rec.lineWeight()));
    if (named_styles) layer->plot_style(GX_String(kit_text(rec.plotStyleName()).c_str()));
  });
}

// The file's current layer becomes the drawing's: new entities go on it, the layer dialog
// shows it.
void import_current_layer(Import_Context& ctx) {
  OdResBufPtr v;
  try {
    v = ctx.db.getSysVar(u"CLAYER");
  } catch (const OdError&) {
    return;
  }
  if (!v) return;
  const std::string name = kit_text(v->getString());
  GX_Layer* l = ctx.layer(name);
  if (!l) l = ctx.drawing.find_layer(name.c_str());
  if (l) ctx.drawing.current_layer(l);
}

// ---- blocks ----

// The readers leave out blocks nested deeper than the walks draw: the same depth.
static_assert(OdDbBlockNesting::kMaxDepth == GX_Block::kMaxDepth);

// Ends the open block on every path, so a failure inside a block leaves nothing open for
// later creations to land in.
class Open_Block {
 public:
  Open_Block(Import_Context& ctx, GX_Block* b) : ctx_(ctx), block_(b) { ctx.open_block = b; }
  ~Open_Block() {
    if (block_) close();
  }
  int close() {
    ctx_.open_block = nullptr;
    GX_Block* b = std::exchange(block_, nullptr);
    return api_gx_end_block(b);
  }

 private:
  Import_Context& ctx_;
  GX_Block* block_;
};

void import_blocks(Import_Context& ctx) {
  each_record<OdDbBlockTable>(ctx.db.getBlockTableId(), [&](OdDbSymbolTableRecord& r) {
    auto& rec = static_cast<OdDbBlockTableRecord&>(r);
    if (rec.isLayout() || ctx.unkept_dim_blocks.count(rec.objectId().getHandle())) return;
    const std::string name = kit_text(rec.getName());
    const OdGePoint3d o = rec.origin();
    const double base[3] = {o.x, o.y, o.z};
    GX_Block* block = nullptr;
    if (!api_gx_create_block(block, name.c_str(), base) || !block) return;
    // An external reference is kept as an empty block with its path, so that its references
    // stay bound and a save writes it back as it was.
    if (rec.isFromExternalReference()) {
      const std::string path = kit_text(rec.pathName());
      block->prop_list().add(kXrefPathProp, kXrefPathProp, path.c_str(), 0, "", "", "");
    }
    ctx.add_block(block);
    Open_Block open(ctx, block);
    Import_Walk walk;
    walk.in_block = true;
    import_entity(ctx, rec, block->object_list(), walk);
    if (open.close() == gx_block_end::failed) ctx.forget_block(block);
  });
}

void fix_inserts(Import_Context& ctx) {
  for (GX_Block* b : ctx.fix_blocks) {
    for (GX_Object* o = b->object_list().get_head(); o; o = o->next()) {
      if (o->object_id() != gx_id::id_insert) continue;
      auto* ins = static_cast<GX_Insert*>(o);
      // Found through the import's hash rather than a walk of the block list.
      if (!ins->block())
        if (GX_Block* later = ctx.block(ins->block_name().to_cp936())) ins->block(later);
    }
  }
  for (GX_Block* b : ctx.fix_blocks) b->build_draw(nullptr);
}

GX_Layout* first_layout(Import_Context& ctx) {
  if (GX_Object* o = ctx.drawing.layout_list().get_head()) return static_cast<GX_Layout*>(o);
  api_gx_create_layout("");
  return static_cast<GX_Layout*>(ctx.drawing.layout_list().get_head());
}

// The viewports of the paper space, as the kernel layout keeps them. The overall viewport
// (the paper's own view, number 1 and the first of them) shows no model space.
void import_layout_viewports(Import_Context& ctx, const OdDbBlockTableRecord& paper,
                             GX_Layout& layout) {
  std::vector<OdSmartPtr<OdDbViewport>> all;
  bool numbered = false;
  for (OdDbObjectIterator it = paper.newIterator(); !it.done(); it.step())
    if (auto vp = odCast<OdDbViewport>(it.entity()); vp && !vp->isErased()) {
      numbered = numbered || vp->number() != 1;
      all.push_back(vp);
    }
  for (size_t i = 0; i < all.size(); ++i) {
    const OdDbViewport& vp = *all[i];
    if (numbered ? vp.number() == 1 : i == 0) continue;
    if (!vp.isOn() || !(vp.width() > 0) || !(vp.height() > 0) || !(vp.viewHeight() > 0)) continue;
    GX_Layout_Viewport v;
    v.centre = Zy_Pt(vp.centerPoint().x, vp.centerPoint().y, 0);
    v.width = vp.width();
    v.height = vp.height();
    v.target = to_pt(vp.viewTarget());
    v.view_centre = Zy_Pt(vp.viewCenter().x, vp.viewCenter().y, 0);
    v.view_height = vp.viewHeight();
    v.twist = vp.twistAngle();
    for (const OdDbObjectId& id : vp.frozenLayers())
      if (GX_Layer* l = ctx.layer(ctx.record_name(id))) v.frozen_layers.push_back(l);
    layout.viewports().push_back(std::move(v));
  }
}

// The file's paper layouts, in tab order: the current paper space first when the file names
// none (a database without a layout dictionary).
std::vector<OdSmartPtr<OdDbLayout>> paper_layouts(const OdDbDatabase& db) {
  std::vector<OdSmartPtr<OdDbLayout>> out;
  if (auto dict = odOpen<OdDbDictionary>(db.getLayoutDictionaryId()))
    for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next())
      if (auto l = odCast<OdDbLayout>(it.getObject()); l && !l->modelType() && !l->isErased())
        if (odOpen<OdDbBlockTableRecord>(l->getBlockTableRecordId())) out.push_back(l);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->getTabOrder() < b->getTabOrder(); });
  return out;
}

void import_page_setup(const OdDbLayout& from, GX_Page_Setup& to) {
  const OdDbPlotSettingsData* p = from.plotSettings();
  if (!p) return;
  to.kept = true;
  to.name = kit_text(p->pageSetup), to.device = kit_text(p->device);
  to.paper = kit_text(p->paperName), to.view = kit_text(p->plotView);
  to.style_sheet = kit_text(p->styleSheet);
  to.flags = p->plotFlags, to.units = p->units, to.rotation = p->rotation;
  to.plot_type = p->plotType, to.scale_type = p->scaleType;
  std::copy(std::begin(p->margins), std::end(p->margins), to.margins);
  std::copy(std::begin(p->window), std::end(p->window), to.window);
  to.paper_width = p->paperWidth, to.paper_height = p->paperHeight;
  to.scale_paper = p->paperUnits, to.scale_drawing = p->drawingUnits, to.scale = p->scale;
  to.origin = to_pt(p->plotOrigin), to.image_origin = to_pt(p->imageOrigin);
  to.shade_mode = p->shadeMode, to.shade_resolution = p->shadeResolution;
  to.shade_dpi = p->shadeDpi;
}

GX_Layout* layout_named(GX_Drawing& d, const std::string& name) {
  for (GX_Object* o = d.layout_list().get_head(); o; o = o->next())
    if (auto* l = dynamic_cast<GX_Layout*>(o); l && l->name().to_cp936() == name) return l;
  return nullptr;
}

void import_layout(Import_Context& ctx, const OdDbBlockTableRecord& paper, GX_Layout& layout,
                   bool current) {
  import_entity(ctx, paper, layout.object_list(), Import_Walk{});
  import_layout_viewports(ctx, paper, layout);
  // Prints show the paper layout when the file had it current.
  layout.is_current(current);
  // Each entity was built as it was filed; paper texts are shown built even when model
  // texts keep the file's box.
  if (!ctx.text_rect_from_file) return;
  for (GX_Object* o = layout.object_list().get_head(); o; o = o->next())
    if (o->object_id() == gx_id::id_text) static_cast<GX_Drawable*>(o)->build_draw();
}

void import_paper(Import_Context& ctx, bool convert) {
  GX_Layout* first = first_layout(ctx);
  if (!first || !convert) return;
  // The current paper layout's block is the paper space.
  const bool paper_current = !ctx.db.getTILEMODE();
  const std::vector<OdSmartPtr<OdDbLayout>> tabs = paper_layouts(ctx.db);
  if (tabs.empty()) {
    if (auto paper = odOpen<OdDbBlockTableRecord>(ctx.db.getPaperSpaceId()))
      import_layout(ctx, *paper, *first, paper_current);
    return;
  }
  // Every paper layout has its tab: the first goes into the drawing's first layout, the
  // others into a layout of their name.
  for (size_t i = 0; i < tabs.size(); ++i) {
    const std::string name = kit_text(tabs[i]->getLayoutName());
    GX_Layout* layout = i == 0 ? first : layout_named(ctx.drawing, name);
    if (!layout) {
      api_gx_create_layout(name.c_str());
      layout = static_cast<GX_Layout*>(ctx.drawing.layout_list().get_tail());
    }
    if (!layout) continue;
    // The file's tab name: the viewer's layout strip shows it.
    layout->name() = GX_String(name.c_str());
    import_page_setup(*tabs[i], layout->page_setup());
    auto paper = odOpen<OdDbBlockTableRecord>(tabs[i]->getBlockTableRecordId());
    import_layout(ctx, *paper, *layout,
                  paper_current && tabs[i]->getBlockTableRecordId() == ctx.db.getPaperSpaceId());
  }
}

// ---- the source a save starts from ----

// The table records the drawing holds by name, each with its file record: records the kernel
// made from them, or that were there already and stood for them (layer "0").
void note_table_sources(Import_Context& ctx) {
  GX_Drawing_Source& src = *ctx.source;
  GX_Drawing& d = ctx.drawing;
  auto note = [&](GX_Object* o, const OdDbSymbolTableRecord& r) {
    if (o) src.note(*o, ctx.db.fileHandleOf(r.objectId().getHandle()));
  };
  each_record<OdDbLayerTable>(ctx.db.getLayerTableId(), [&](OdDbSymbolTableRecord& r) {
    const std::string name = kit_text(r.getName());
    GX_Layer* l = ctx.layer(name);
    note(l ? l : d.find_layer(name.c_str()), r);
  });
  each_record<OdDbLinetypeTable>(ctx.db.getLinetypeTableId(), [&](OdDbSymbolTableRecord& r) {
    note(ctx.line_type(kit_text(r.getName())), r);
  });
  each_record<OdDbTextStyleTable>(ctx.db.getTextStyleTableId(), [&](OdDbSymbolTableRecord& r) {
    const std::string name = kit_text(r.getName());
    if (name.empty()) return;
    GX_Object* s = ctx.text_style(name);
    note(s ? s : d.find_text_style(name.c_str()), r);
  });
  each_record<OdDbDimStyleTable>(ctx.db.getDimStyleTableId(), [&](OdDbSymbolTableRecord& r) {
    note(ctx.dim_style(kit_text(r.getName())), r);
  });
  each_record<OdDbBlockTable>(ctx.db.getBlockTableId(), [&](OdDbSymbolTableRecord& r) {
    if (!static_cast<OdDbBlockTableRecord&>(r).isLayout())
      note(ctx.block(kit_text(r.getName())), r);
  });
  // A paper layout by its block's record: the entities it owns name that record.
  const std::vector<OdSmartPtr<OdDbLayout>> tabs = paper_layouts(ctx.db);
  for (const auto& tab : tabs)
    if (GX_Layout* l = layout_named(d, kit_text(tab->getLayoutName())))
      src.note(*l, ctx.db.fileHandleOf(tab->getBlockTableRecordId().getHandle()));
  if (tabs.empty())
    if (GX_Object* first = d.layout_list().get_head())
      src.note(*first, ctx.db.fileHandleOf(ctx.db.getPaperSpaceId().getHandle()));
}

// An open that replaces nothing keeps its file as the drawing's source: a whole file read
// into a drawing that held no entities.
std::unique_ptr<GX_Drawing_Source> make_source(OdDbDatabase& db, GX_Drawing& d,
                                               const Import_Request& req) {
  if (!req.keep_source || req.variant != Import_Variant::Full || db.getFilename().empty())
    return nullptr;
  if (!d.open_obj_list().is_empty() || !d.block_list().is_empty()) return nullptr;
  for (GX_Object* l = d.layout_list().get_head(); l; l = l->next())
    if (!static_cast<GX_Layout*>(l)->object_list().is_empty()) return nullptr;
  GX_Source_File f;
  f.path = odUtf8(db.getFilename());
  if (!GX_Source_File::stat_file(f.path, f.size, f.mtime_ns)) return nullptr;
  f.version = db.originalFileVersion();
  char head[22] = {};
  if (FILE* in = std::fopen(f.path.c_str(), "rb")) {
    const size_t n = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    if (n >= 4 && std::string_view(head, 4) == "AC10") f.form = GX_Source_File::dwg;
    else if (n >= 18 && std::string_view(head, 18) == "AutoCAD Binary DXF")
      f.form = GX_Source_File::binary_dxf;
  }
  return std::make_unique<GX_Drawing_Source>(std::move(f));
}

}  // namespace

void import_database(Import_Context& ctx, const Import_Request& req) {
  // The texts laid out here all find their fonts in the folder as it stands now.
  GX_Font_Folder_Hold fonts;
  ctx.ltscale = ctx.db.getLTSCALE();
  if (!finite(ctx.ltscale) || ctx.ltscale <= 0) ctx.ltscale = 1.0;
  if (ctx.op)
    ctx.text_rect_from_file =
        ctx.op->system_setting().get_bool_val(gx_setting::flag_text_rect_from_file) != 0;
  const bool full = req.variant == Import_Variant::Full;
  const bool buffer = req.variant == Import_Variant::Buffer;
  if (full) import_header(ctx);

  if (!buffer) import_viewports(ctx, !full);
  import_text_styles(ctx, full     ? Style_Variant::Full
                          : buffer ? Style_Variant::Plain
                                   : Style_Variant::Lower);
  import_line_types(ctx);
  import_layers(ctx, !buffer);
  if (full) import_current_layer(ctx);
  if (buffer) import_viewports(ctx, true);
  const bool dwf = req.variant == Import_Variant::Dwf;
  if (full || dwf) import_dim_styles(ctx);
  mark_dimension_blocks(ctx);
  import_blocks(ctx);
  if (full || dwf) fix_inserts(ctx);

  if (auto model = odOpen<OdDbBlockTableRecord>(ctx.db.getModelSpaceId())) {
    Import_Walk walk;
    walk.consume = true;
    if (req.variant == Import_Variant::Partly) {
      walk.area_test = true;
      walk.area = req.area;
    } else if (req.variant == Import_Variant::Layers && !req.layers.empty()) {
      walk.layer_filter = &req.layers;
    }
    import_entity(ctx, *model, ctx.drawing.object_list(), walk);
  }
  if (!buffer) import_paper(ctx, req.variant != Import_Variant::Layers);
  if (!full) return;
  // A picture the file names that no image shows has nowhere to be kept.
  size_t unused = 0;
  if (auto dict = odOpen<OdDbDictionary>(OdDbRasterImageDef::imageDictionary(&ctx.db)))
    for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next())
      if (!ctx.used_image_defs.count(it.objectId().getHandle())) ++unused;
  if (unused) ctx.note_unusable("IMAGEDEF that no image shows", unused);
}

Dimension_Judgement::Dimension_Judgement(DrawingHostServices& services) : services_(services) {
  services_.dimensionDrawsItself = dimension_judge(verdicts_);
}

Dimension_Judgement::~Dimension_Judgement() { services_.dimensionDrawsItself = nullptr; }

OdDbDatabasePtr read_drawing_file(DrawingHostServices& services, const std::string& path) {
  return services.readFile(kernel_text(path), true, false, Oda::kShareDenyNo, OdString());
}

OdDbDatabasePtr read_drawing_buffer(DrawingHostServices& services, const void* data, int64_t size) {
  if (!data || size <= 0) odThrow(eInvalidInput);
  OdMemoryStreamPtr stream = OdMemoryStream::createNew(2048);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int64_t done = 0; done < size;) {
    const auto n = uint32_t(std::min<int64_t>(size - done, 1 << 30));
    stream->putBytes(bytes + done, n);
    done += n;
  }
  stream->rewind();
  return odReadDatabase(&services, stream.get(), true, false, OdString());
}

Import_Note take_import_note(OdDbDatabase& db, Import_Context& ctx) {
  Import_Note note;
  // A drawing the reader had to mend opens with what could be read, and says so.
  for (const OdString& w : db.readWarnings()) note.repairs += "\n" + odUtf8(w);
  // And what it held that is not shown: kinds the kit does not read, then kinds the
  // import does not convert.
  for (const auto& [kind, n] : db.kindsNotRead()) ctx.note_left_out(kind, n);
  for (const auto& [what, n] : db.kindsReadAs()) ctx.note_changed(what, n);
  note.left_out = ctx.left_out_note();
  return note;
}

namespace {

// A reader's repair that lost nothing: a check that failed on data read whole, or a value
// read in another form. Any other repair left something out.
bool repair_keeps_all(std::string_view line) {
  static constexpr std::string_view kWhole[] = {
      "checksum mismatch",        "checksum missing",          "sentinel damaged",
      "everything in it is kept", "read with a decimal point", "read with its axes swapped"};
  for (std::string_view w : kWhole)
    if (line.find(w) != std::string_view::npos) return true;
  return false;
}

}  // namespace

void show_import_note(const Import_Note& n) {
  // One message for both: what was mended is the reader's detail.
  std::string text, details = n.repairs.empty() ? std::string() : n.repairs.substr(1);
  bool whole = !details.empty();
  for (size_t at = 0; whole && at < details.size();) {
    const size_t end = std::min(details.find('\n', at), details.size());
    whole = repair_keeps_all(std::string_view(details).substr(at, end - at));
    at = end + 1;
  }
  if (whole) {
    // Nothing lost: the repairs are the note itself, as a note with details marks a drawing
    // read only in part.
    text = std::string(zy::ui_pick("文件中的错误已修复，图形已完整读出：",
                                   "Faults in the file were mended; the whole drawing was read:")) +
           "\n" + details;
    details.clear();
  } else if (!details.empty()) {
    text = zy::ui_pick("图形文件有损坏，已打开能读出的部分。",
                       "The drawing was damaged; what could be read was opened.");
  }
  if (!n.left_out.empty()) text += (text.empty() ? "" : "\n") + n.left_out;
  if (!text.empty()) show_note_box(text, details);
}

bool run_import(const std::function<OdDbDatabasePtr(DrawingHostServices&)>& read,
                const Import_Request& req, std::string* error) {
  std::string message;
  Import_Note note;
  GX_Operation* op = g_active_operation;
  GX_Drawing* d = op ? op->drawing() : nullptr;
  if (!d) {
    message = zy::ui_pick("没有可以导入的图形。", "No drawing is open to import into.");
    if (error) *error = message;
    show_error_box(message);
    return false;
  }
  const Outcome outcome = run_export(FrameOptions{}, ErrorReport::Silent, [&](KitCallFrame& f) {
    f.kindKeyword().clear();
    try {
      OdDbDatabasePtr db;
      std::shared_ptr<Dimension_Verdicts> verdicts;
      {
        const Dimension_Judgement judged(f.services());
        db = read(f.services());
        verdicts = judged.verdicts();
      }
      if (!db) odThrow(eNullObjectPointer);
      GX_Undo_Pause pause;
      Import_Context ctx(*db, *d, op, f.kindKeyword());
      ctx.dimension_verdicts = verdicts.get();
      std::unique_ptr<GX_Drawing_Source> source = make_source(*db, *d, req);
      ctx.source = source.get();
      import_database(ctx, req);
      note = take_import_note(*db, ctx);
      if (source) {
        note_table_sources(ctx);
        source->left_out() = ctx.left_out;
        source->seal(*d);
        d->source(std::move(source));
      }
    } catch (...) {
      message = error_text(std::current_exception(), &f.services());
      if (!f.kindKeyword().empty()) message += " (" + f.kindKeyword() + ")";
      throw;
    }
  });
  if (outcome == Outcome::Done) {
    show_import_note(note);
    return true;
  }
  if (message.empty()) message = zy::ui_pick("未知错误。", "Unknown Error.");
  if (error) *error = message;
  show_error_box(message);
  return false;
}

bool read_layer_names(const std::string& path, std::vector<std::string>& names,
                      std::string* error) {
  std::string message;
  std::vector<std::string> found;
  const Outcome outcome = run_export(FrameOptions{}, ErrorReport::Silent, [&](KitCallFrame& f) {
    try {
      OdDbDatabasePtr db = read_drawing_file(f.services(), path);
      each_record<OdDbLayerTable>(db->getLayerTableId(), [&](OdDbSymbolTableRecord& r) {
        found.push_back(kit_text(r.getName()));
      });
    } catch (...) {
      message = error_text(std::current_exception(), &f.services());
      throw;
    }
  });
  names.insert(names.end(), found.begin(), found.end());
  if (outcome == Outcome::Done) return true;
  if (error) *error = message.empty() ? "Unknown Error." : message;
  show_error_box(message.empty() ? "Unknown Error." : message);
  return false;
}

}  // namespace zydwg
