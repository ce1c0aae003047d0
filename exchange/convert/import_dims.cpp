// Dimension styles, dimensions, leaders and tolerances.

#include <strings.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_entities.h"
#include "exchange/convert/import_kinds.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_tolerance.h"

namespace zydwg {

namespace {

// Which dimension variable fills which value of a kernel dimension style.
struct Real_Slot {
  int index;
  OdDimVar var;
};
constexpr Real_Slot kReals[] = {
    {gx_dim::DIMALTF, OdDimVar::DIMALTF},   {gx_dim::DIMASZ, OdDimVar::DIMASZ},
    {gx_dim::DIMCEN, OdDimVar::DIMCEN},     {gx_dim::DIMDLE, OdDimVar::DIMDLE},
    {gx_dim::DIMDLI, OdDimVar::DIMDLI},     {gx_dim::DIMEXE, OdDimVar::DIMEXE},
    {gx_dim::DIMEXO, OdDimVar::DIMEXO},     {gx_dim::DIMGAP, OdDimVar::DIMGAP},
    {gx_dim::DIMLFAC, OdDimVar::DIMLFAC},   {gx_dim::DIMRND, OdDimVar::DIMRND},
    {gx_dim::DIMSCALE, OdDimVar::DIMSCALE}, {gx_dim::DIMTM, OdDimVar::DIMTM},
    {gx_dim::DIMTP, OdDimVar::DIMTP},       {gx_dim::DIMTSZ, OdDimVar::DIMTSZ},
    {gx_dim::DIMTVP, OdDimVar::DIMTVP},     {gx_dim::DIMTXT, OdDimVar::DIMTXT},
    {gx_dim::DIMTFAC, OdDimVar::DIMTFAC},
};

// Integers: some keep 16 bits, some their low 8.
struct Int_Slot {
  int index;
  OdDimVar var;
  bool low8;
};
constexpr Int_Slot kInts[] = {
    {gx_dim::DIMALTD, OdDimVar::DIMALTD, false}, {gx_dim::DIMALTTD, OdDimVar::DIMALTTD, true},
    {gx_dim::DIMALTU, OdDimVar::DIMALTU, true},  {gx_dim::DIMDEC, OdDimVar::DIMDEC, true},
    {gx_dim::DIMJUST, OdDimVar::DIMJUST, false}, {gx_dim::DIMTAD, OdDimVar::DIMTAD, false},
    {gx_dim::DIMTDEC, OdDimVar::DIMTDEC, true},  {gx_dim::DIMTZIN, OdDimVar::DIMTZIN, true},
    {gx_dim::DIMTOLJ, OdDimVar::DIMTOLJ, true},  {gx_dim::DIMZIN, OdDimVar::DIMZIN, true},
    {gx_dim::DIMADEC, OdDimVar::DIMADEC, false},
};

struct Flag_Slot {
  int index;
  OdDimVar var;
};
constexpr Flag_Slot kFlags[] = {
    {gx_dim::DIMALT, OdDimVar::DIMALT},   {gx_dim::DIMALTTZ, OdDimVar::DIMALTTZ},
    {gx_dim::DIMALTZ, OdDimVar::DIMALTZ}, {gx_dim::DIMLIM, OdDimVar::DIMLIM},
    {gx_dim::DIMSAH, OdDimVar::DIMSAH},   {gx_dim::DIMSD1, OdDimVar::DIMSD1},
    {gx_dim::DIMSD2, OdDimVar::DIMSD2},   {gx_dim::DIMSE1, OdDimVar::DIMSE1},
    {gx_dim::DIMSE2, OdDimVar::DIMSE2},   {gx_dim::DIMSOXD, OdDimVar::DIMSOXD},
    {gx_dim::DIMTIH, OdDimVar::DIMTIH},   {gx_dim::DIMTIX, OdDimVar::DIMTIX},
    {gx_dim::DIMTOFL, OdDimVar::DIMTOFL}, {gx_dim::DIMTOH, OdDimVar::DIMTOH},
    {gx_dim::DIMTOL, OdDimVar::DIMTOL},   {gx_dim::DIMUPT, OdDimVar::DIMUPT},
};

void copy_values(GX_Dim_Style& s, const OdDbDimVars& v) {
  for (const Real_Slot& r : kReals) {
    const double d = v.getDouble(r.var);
    if (finite(d)) s.real_val(r.index, d);
  }
  for (const Int_Slot& i : kInts) {
    const int32_t n = v.getInt(i.var);
    s.int_val(i.index, uint16_t(i.low8 ? (n & 0xFF) : (n & 0xFFFF)));
  }
  for (const Flag_Slot& f : kFlags) s.bool_val(f.index, v.getInt(f.var) != 0);
}

// The drawing's text style named by DIMTXSTY into the dimension style's own.
void copy_text_style(Import_Context& ctx, GX_Dim_Style& s, const OdDbObjectId& id) {
  const std::string& name = ctx.record_name(id);
  if (name.empty()) return;
  if (GX_Text_Style* ts = ctx.text_style(name)) ts->copy_to(s.text_style());
}

// The arrow shape the kernel draws for an arrow block's name; nullopt for one it does not
// draw (the kernel's shapes are those of the standard blocks of these names).
std::optional<gx_dim_geom::Arrow_Shape> shape_named(std::string_view name) {
  auto is = [&](std::string_view n) {
    return name.size() == n.size() && strncasecmp(name.data(), n.data(), n.size()) == 0;
  };
  if (name.empty() || is("_ClosedFilled")) return gx_dim_geom::arrow_closed_filled;
  if (is("_ArchTick")) return gx_dim_geom::arrow_arch_tick;
  if (is("_Oblique")) return gx_dim_geom::arrow_oblique;
  return std::nullopt;
}

// The one shape of both arrows, nullopt when they differ or one is not the kernel's. Ticks
// sized by DIMTSZ are not drawn from the style.
template <class Name_Of>
std::optional<gx_dim_geom::Arrow_Shape> arrow_shape_of(const Name_Of& name_of,
                                                       const OdDbDimVars& v) {
  if (v.getDouble(OdDimVar::DIMTSZ) != 0.0) return std::nullopt;
  std::optional<gx_dim_geom::Arrow_Shape> shape;
  for (OdDimVar arrow : {OdDimVar::DIMBLK, OdDimVar::DIMBLK1, OdDimVar::DIMBLK2}) {
    const OdDbObjectId id = v.getId(arrow);
    const auto s = shape_named(id.isNull() ? std::string_view() : std::string_view(name_of(id)));
    if (!s) return std::nullopt;
    // DIMBLK1 and DIMBLK2 left unset follow DIMBLK.
    if (arrow != OdDimVar::DIMBLK && id.isNull()) continue;
    if (shape && *shape != *s) return std::nullopt;
    shape = s;
  }
  return shape;
}

// The arrows' shape when the kernel draws it, else the filled arrow (the block shows them).
void copy_arrow_shape(Import_Context& ctx, GX_Dim_Style& s, const OdDbDimVars& v) {
  auto names = [&](const OdDbObjectId& id) -> const std::string& { return ctx.record_name(id); };
  s.real_val(gx_dim::ARROW_SHAPE,
             double(arrow_shape_of(names, v).value_or(gx_dim_geom::arrow_closed_filled)));
}

// The effective dimension values of `e`. Those of an entity without overrides of its own are
// its style's, worked out once a style and shared; `own` holds those of one with overrides.
using Style_Vars = std::unordered_map<uint64_t, OdDbDimVars>;
// `own` receives the variables of an entity with overrides: a set of variables starts from
// all the defaults, too dear to make for every entity that has none.
const OdDbDimVars& effective_vars(Style_Vars& vars, const OdDbDimStyled& e,
                                  std::optional<OdDbDimVars>& own) {
  if (e.xData(u"ACAD")) return own.emplace(e.effectiveDimVars());
  auto [it, added] = vars.try_emplace(e.dimensionStyle().getHandle());
  if (added) it->second = e.effectiveDimVars();
  return it->second;
}
const OdDbDimVars& effective_vars(Import_Context& ctx, const OdDbDimStyled& e,
                                  std::optional<OdDbDimVars>& own) {
  return effective_vars(ctx.dim_vars, e, own);
}

// A dimension colour: by layer the layer's, by block the entity's, else its own.
COLORREF dim_colour(int index, COLORREF layer, COLORREF entity) {
  if (index == OdCmEntityColor::kACIbyLayer) return layer;
  if (index == OdCmEntityColor::kACIbyBlock) return entity;
  return aci_colour(index, layer);
}

// The entity's and its layer's colours, as the dimension colours refer to them.
void entity_colours(Entity_Job& job, COLORREF& layer, COLORREF& entity) {
  GX_Layer* l = job.ctx.layer(job.common.layer);
  layer = l ? COLORREF(l->color()) : 0;
  const Kernel_Colour k = kernel_colour(job.common.colour, layer);
  entity = k.by_block ? 0 : k.rgb;
}

std::string record_name(const OdDbObjectId& id) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  return rec ? kit_text(rec->getName()) : std::string();
}

// Whether the kernel's own drawing of `d` (from its points, kind and style) shows what its
// block shows, but for the arrow heads' shape and the text's exact place: no line or text
// the kernel leaves out (suppressed lines, tolerances, limits, alternate units, a prefix or
// suffix, units other than decimal, sizes set by a viewport, text kept horizontal on a turned
// line, formatting codes).
// `name_of` gives a record's name.
template <class Name_Of>
bool drawn_from_own_data(Style_Vars& vars, const Name_Of& name_of, const OdDbDimension& d) {
  const auto kind = d.kind();
  if (kind == OdDbDimension::kOrdinate) return false;
  std::optional<OdDbDimVars> own;
  const OdDbDimVars& v = effective_vars(vars, d, own);
  for (OdDimVar off : {OdDimVar::DIMSE1, OdDimVar::DIMSE2, OdDimVar::DIMSD1, OdDimVar::DIMSD2,
                       OdDimVar::DIMTOL, OdDimVar::DIMLIM, OdDimVar::DIMALT})
    if (v.getInt(off) != 0) return false;
  if (!v.getString(OdDimVar::DIMPOST).empty()) return false;
  // The kernel draws closed filled arrows, and the oblique and architectural ticks of a linear
  // dimension without a dimension line running past them (DIMDLE): other arrows stay in the
  // block.
  const auto shape = arrow_shape_of(name_of, v);
  if (!shape) return false;
  if (*shape != gx_dim_geom::arrow_closed_filled) {
    if ((kind != OdDbDimension::kRotated && kind != OdDbDimension::kAligned) ||
        v.getDouble(OdDimVar::DIMDLE) != 0.0)
      return false;
    // Too short for its arrows, the kernel's layout moves them outside with a piece of line
    // that ticks do not take.
    const auto& a = static_cast<const OdDbAlignedDimension&>(d);
    double dx = a.xLine2Point().x - a.xLine1Point().x, dy = a.xLine2Point().y - a.xLine1Point().y;
    double m = std::hypot(dx, dy);
    if (kind == OdDbDimension::kRotated) {
      const double r = static_cast<const OdDbRotatedDimension&>(d).rotation();
      m = std::fabs(dx * std::cos(r) + dy * std::sin(r));
    }
    if (!(m >= 2.5 * v.getDouble(OdDimVar::DIMASZ))) return false;
  }
  // DIMSCALE 0 sizes by a paper viewport, which the kernel's sizes do not follow.
  if (!(v.getDouble(OdDimVar::DIMSCALE) > 0.0)) return false;
  const bool angular =
      kind == OdDbDimension::kAngular2Line || kind == OdDbDimension::kAngular3Point;
  if (angular ? v.getInt(OdDimVar::DIMAUNIT) != 0
              : v.getInt(OdDimVar::DIMLUNIT) != 2 && v.getInt(OdDimVar::DIMLUNIT) != 6)
    return false;
  if (v.getInt(OdDimVar::DIMTIH) != 0 || v.getInt(OdDimVar::DIMTOH) != 0) {
    if (kind != OdDbDimension::kRotated) return false;
    const double r = static_cast<const OdDbRotatedDimension&>(d).rotation();
    if (!finite(r) || std::fabs(std::sin(r)) > 1e-9) return false;
  }
  return d.dimensionText().find_first_of(u"\\{}") == OdString::npos;
}

// A dimension's private style: the named style's values, then its effective variables and
// the colours they refer to.
std::shared_ptr<GX_Dim_Style> private_style(Import_Context& ctx, const std::string& name,
                                            const OdDbDimVars& v, COLORREF layer, COLORREF entity) {
  GX_Undo_Pause pause;
  auto s = std::make_shared<GX_Dim_Style>();
  if (GX_Dim_Style* named = ctx.dim_style(name)) named->copy_to(*s);
  s->color(gx_dim::DIMCLRT, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRT), layer, entity)));
  s->color(gx_dim::DIMCLRD, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRD), layer, entity)));
  s->color(gx_dim::DIMCLRE, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRE), layer, entity)));
  copy_values(*s, v);
  copy_arrow_shape(ctx, *s, v);
  s->int_val(gx_dim::DIMAUNIT, uint16_t(v.getInt(OdDimVar::DIMAUNIT) & 0xFFFF));
  copy_text_style(ctx, *s, v.getId(OdDimVar::DIMTXSTY));
  return s;
}

// A leader's private style: the named style's values, its line colour, arrow size and scale.
std::shared_ptr<GX_Dim_Style> leader_style(Import_Context& ctx, const std::string& name,
                                           const OdDbDimVars& v, COLORREF layer, COLORREF entity) {
  GX_Undo_Pause pause;
  auto s = std::make_shared<GX_Dim_Style>();
  if (GX_Dim_Style* named = ctx.dim_style(name)) named->copy_to(*s);
  s->color(gx_dim::DIMCLRD, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRD), layer, entity)));
  const double asz = v.getDouble(OdDimVar::DIMASZ), scale = v.getDouble(OdDimVar::DIMSCALE);
  if (finite(asz)) s->real_val(gx_dim::DIMASZ, asz);
  if (finite(scale)) s->real_val(gx_dim::DIMSCALE, scale);
  return s;
}

}  // namespace

void mark_dimension_blocks(Import_Context& ctx) {
  // A block stays when anything but a dimension the kernel draws refers to it.
  std::unordered_map<uint64_t, OdDbObjectId> drawn;
  std::unordered_set<uint64_t> needed;
  auto table = odOpen<OdDbBlockTable>(ctx.db.getBlockTableId());
  if (!table) return;
  auto names = [&](const OdDbObjectId& id) -> const std::string& { return ctx.record_name(id); };
  auto walk = [&](const OdDbBlockTableRecord& rec) {
    for (OdDbObjectIterator e = rec.newIterator(true, true, true); !e.done(); e.step()) {
      OdDbEntityPtr ent = e.entity();
      if (!ent) continue;
      // The class chain, not dynamic_cast: this runs for every entity of every block.
      if (ent->isKindOf(OdDbBlockReference::desc())) {
        needed.insert(static_cast<const OdDbBlockReference&>(*ent).blockTableRecord().getHandle());
      } else if (ent->isKindOf(OdDbDimension::desc())) {
        const auto* d = static_cast<const OdDbDimension*>(ent.get());
        const OdDbObjectId b = d->dimBlockId();
        if (b.isNull()) continue;
        // The reader's verdict where it judged the dimension, for the same blocks it built.
        const bool* judged = ctx.dimension_verdicts
                                 ? ctx.dimension_verdicts->find(ctx.db, d->objectId().getHandle())
                                 : nullptr;
        const bool own = judged ? *judged : drawn_from_own_data(ctx.dim_vars, names, *d);
        if (own) drawn.emplace(b.getHandle(), b);
        else needed.insert(b.getHandle());
      }
    }
  };
  // The anonymous dimension blocks ("*D") are walked last, and only those that stay: what a
  // block left in the file refers to is not imported either.
  std::vector<OdDbBlockTableRecordPtr> dim_blocks;
  for (OdDbSymbolTableIterator it = table->newIterator(); !it.done(); it.step()) {
    auto rec = odCast<OdDbBlockTableRecord>(it.getRecord());
    if (!rec) continue;
    const OdString name = rec->getName();
    if (name.size() > 1 && name[0] == u'*' && (name[1] == u'D' || name[1] == u'd'))
      dim_blocks.push_back(rec);
    else
      walk(*rec);
  }
  // Those that stay first, then, when none is left, all that no dimension names at that
  // moment, whatever the blocks' order (the DXF reader builds the same ones); a block walked
  // may keep one passed over before, so the walk repeats until none is added.
  std::vector<bool> walked(dim_blocks.size(), false);
  auto handle = [&](size_t i) { return dim_blocks[i]->objectId().getHandle(); };
  for (bool more = !drawn.empty(); more;) {
    more = false;
    for (size_t i = 0; i < dim_blocks.size(); ++i) {
      if (walked[i] || !needed.count(handle(i))) continue;
      walked[i] = true;
      more = true;
      walk(*dim_blocks[i]);
    }
    if (more) continue;
    std::vector<size_t> unnamed;
    for (size_t i = 0; i < dim_blocks.size(); ++i)
      if (!walked[i] && !drawn.count(handle(i))) unnamed.push_back(i);
    for (size_t i : unnamed) {
      walked[i] = true;
      walk(*dim_blocks[i]);
    }
    more = !unnamed.empty();
  }
  for (const auto& [h, id] : drawn) {
    if (needed.count(h)) continue;
    // Only the anonymous dimension blocks: a named block is the drawing's own.
    const std::string name = record_name(id);
    if (name.size() > 1 && name[0] == '*' && (name[1] == 'D' || name[1] == 'd'))
      ctx.unkept_dim_blocks.insert(h);
  }
}

std::function<bool(const OdDbDimension&)> dimension_judge(std::shared_ptr<Dimension_Verdicts> verdicts) {
  // Lookups kept from one dimension to the next, as the import context keeps them.
  struct Judge {
    Style_Vars vars;
    std::unordered_map<uint64_t, std::string> names;
    std::shared_ptr<Dimension_Verdicts> verdicts;
  };
  auto j = std::make_shared<Judge>();
  j->verdicts = std::move(verdicts);
  return [j](const OdDbDimension& d) {
    auto names = [&](const OdDbObjectId& id) -> const std::string& {
      auto [it, added] = j->names.try_emplace(id.getHandle());
      if (added) it->second = record_name(id);
      return it->second;
    };
    const bool drawn = drawn_from_own_data(j->vars, names, d);
    if (Dimension_Verdicts* v = j->verdicts.get()) {
      if (!v->db) v->db = d.database();
      v->mixed |= v->db != d.database();
      v->add(d.objectId().getHandle(), drawn);
    }
    return drawn;
  };
}

void import_dim_styles(Import_Context& ctx) {
  auto table = odOpen<OdDbDimStyleTable>(ctx.db.getDimStyleTableId());
  if (!table) return;
  for (OdDbSymbolTableIterator it = table->newIterator(); !it.done(); it.step()) {
    auto rec = odCast<OdDbDimStyleTableRecord>(it.getRecord());
    if (!rec) continue;
    const std::string name = kit_text(rec->getName());
    // A style the drawing already holds is updated, not added a second time.
    GX_Dim_Style* s = ctx.dim_style(name);
    if (!s) {
      s = new GX_Dim_Style();
      s->name() = name.c_str();
      ctx.drawing.dim_style_list().add_tail(s);
      ctx.add_dim_style(s);
    }
    const OdDbDimVars& v = rec->vars();
    copy_text_style(ctx, *s, v.getId(OdDimVar::DIMTXSTY));
    // By layer and by block have no palette entry: they keep the style's own colour.
    const int colours[3] = {v.getInt(OdDimVar::DIMCLRE), v.getInt(OdDimVar::DIMCLRT),
                            v.getInt(OdDimVar::DIMCLRD)};
    for (int i = 0; i < 3; ++i) s->color(i, int32_t(aci_colour(colours[i], COLORREF(s->color(i)))));
    copy_values(*s, v);
    copy_arrow_shape(ctx, *s, v);
    s->int_val(gx_dim::DIMFIT, uint16_t(ctx.db.getDIMFIT()));
    s->int_val(gx_dim::int_unassigned_11, uint16_t(ctx.db.getDIMUNIT() & 0xFF));
  }
}

void import_dimension(Entity_Job& job) {
  const auto& d = static_cast<const OdDbDimension&>(job.ent);
  const std::string& style = job.ctx.record_name(d.dimensionStyle());
  std::optional<OdDbDimVars> own;
  const OdDbDimVars& v = effective_vars(job.ctx, d, own);
  COLORREF layer = 0, entity = 0;
  entity_colours(job, layer, entity);
  std::shared_ptr<GX_Dim_Style> shared;
  if (!own) {
    const Import_Context::Shared_Style_Key key{d.dimensionStyle().getHandle(), uint32_t(layer),
                                               uint32_t(entity)};
    auto& slot = job.ctx.shared_dim_styles[key];
    if (!slot) slot = private_style(job.ctx, style, v, layer, entity);
    shared = slot;
  } else {
    shared = private_style(job.ctx, style, v, layer, entity);
  }
  auto dim = std::make_unique<GX_Dimension>(std::move(shared));
  // A text the user wrote over the measured value (group 1) is the dimension's own string,
  // which the rebuild draws in place of the value.
  const std::string user_text = kit_text(d.dimensionText());
  dim->dim_text(user_text.c_str());
  if (!user_text.empty() && user_text != "<>") dim->string() = user_text.c_str();
  dim->dimstyle_name(style.c_str());
  // A dimension whose block was left in the file draws its own geometry and names none, so
  // that no later block of that name takes its place.
  const OdDbObjectId blockId = d.dimBlockId();
  if (!job.ctx.unkept_dim_blocks.count(blockId.getHandle()))
    dim->block_name(record_name(blockId).c_str(), &job.ctx.drawing);

  // Points in the kernel's roles: 10 the definition point, 13, 14 and 15 the second, third
  // and fourth points, 16 the arc point (the export writes them back to the same groups).
  dim->text_mid(to_pt(d.textPosition()));
  dim->insert_pt(to_pt(d.dimBlockPosition()));
  double leader = 0;
  const auto kind = d.kind();
  switch (kind) {
    case OdDbDimension::kRotated:
    case OdDbDimension::kAligned: {
      const auto& a = static_cast<const OdDbAlignedDimension&>(d);
      dim->definition_pt(to_pt(a.dimLinePoint()));
      dim->dim_pt2(to_pt(a.xLine1Point()));
      dim->dim_pt3(to_pt(a.xLine2Point()));
      break;
    }
    case OdDbDimension::kAngular2Line: {
      const auto& a = static_cast<const OdDb2LineAngularDimension&>(d);
      dim->dim_pt2(to_pt(a.xLine1Start()));
      dim->dim_pt3(to_pt(a.xLine1End()));
      dim->dim_pt4(to_pt(a.xLine2Start()));
      dim->definition_pt(to_pt(a.xLine2End()));
      dim->arcdef_pt(to_pt(a.arcPoint()));
      break;
    }
    case OdDbDimension::kDiameter: {
      const auto& a = static_cast<const OdDbDiametricDimension&>(d);
      dim->definition_pt(to_pt(a.chordPoint()));
      dim->dim_pt4(to_pt(a.farChordPoint()));
      leader = a.leaderLength();
      break;
    }
    case OdDbDimension::kRadius: {
      // The kernel measures a radius from its definition point, the centre.
      const auto& a = static_cast<const OdDbRadialDimension&>(d);
      dim->definition_pt(to_pt(a.center()));
      dim->dim_pt4(to_pt(a.chordPoint()));
      leader = a.leaderLength();
      break;
    }
    case OdDbDimension::kAngular3Point: {
      const auto& a = static_cast<const OdDb3PointAngularDimension&>(d);
      dim->definition_pt(to_pt(a.arcPoint()));
      dim->dim_pt2(to_pt(a.xLine1Point()));
      dim->dim_pt3(to_pt(a.xLine2Point()));
      dim->dim_pt4(to_pt(a.centerPoint()));
      break;
    }
    case OdDbDimension::kOrdinate: {
      const auto& a = static_cast<const OdDbOrdinateDimension&>(d);
      dim->definition_pt(to_pt(a.origin()));
      dim->dim_pt2(to_pt(a.definingPoint()));
      dim->dim_pt3(to_pt(a.leaderEndPoint()));
      break;
    }
  }
  dim->real(GX_Dimension::r_leader_len, finite(leader) ? leader : 0.0);
  dim->flag(uint8_t(kind | (kind == OdDbDimension::kOrdinate &&
                                    static_cast<const OdDbOrdinateDimension&>(d).isUsingXAxis()
                                ? 0x40
                                : 0)));
  dim->usedefaulttextposition(d.isUsingDefaultTextPosition());
  dim->real(GX_Dimension::r_text_angle, finite(d.textRotation()) ? d.textRotation() : 0.0);
  const double m = d.measurement();
  dim->measurement(finite(m) ? m : 0.0);
  if (kind == OdDbDimension::kRotated || kind == OdDbDimension::kAligned) {
    const double ob = static_cast<const OdDbAlignedDimension&>(d).oblique();
    dim->real(GX_Dimension::r_oblique, finite(ob) ? ob : 0.0);
  }
  if (kind == OdDbDimension::kRotated) {
    const double r = static_cast<const OdDbRotatedDimension&>(d).rotation();
    dim->dim_angle(finite(r) ? r : 0.0);
  }

  file_entity(job, std::move(dim), kind == OdDbDimension::kAligned ? attr_width_only : attr_none);
}

void import_leader(Entity_Job& job) {
  const auto& l = static_cast<const OdDbLeader&>(job.ent);
  const auto& verts = l.vertices();
  if (verts.empty() || verts.size() > size_t(ZY_MAX_POINTS)) return;
  std::vector<Zy_Pt> pts;
  for (const OdGePoint3d& v : verts) pts.push_back(to_pt(v));
  COLORREF layer = 0, entity = 0;
  entity_colours(job, layer, entity);
  std::optional<OdDbDimVars> own;
  const OdDbDimVars& v = effective_vars(job.ctx, l, own);
  const std::string& name = job.ctx.record_name(l.dimensionStyle());
  std::shared_ptr<GX_Dim_Style> style;
  if (!own) {
    // Kept apart from the dimensions' styles: a leader's takes fewer of the values.
    const Import_Context::Shared_Style_Key key{l.dimensionStyle().getHandle(), uint32_t(layer),
                                               uint32_t(entity)};
    auto& slot = job.ctx.shared_leader_styles[key];
    if (!slot) slot = leader_style(job.ctx, name, v, layer, entity);
    style = slot;
  } else {
    style = leader_style(job.ctx, name, v, layer, entity);
  }
  auto leader = std::make_unique<GX_Leader>(int(pts.size()), pts.data(), std::move(style));
  leader->is_line(!l.isSplined());
  bool arrow = l.hasArrowHead();
  if (auto blk = odOpen<OdDbSymbolTableRecord>(l.dimldrblk()); blk && blk->getName() == u"_None")
    arrow = false;
  leader->arrow_head(arrow);
  file_entity(job, std::move(leader), attr_width);
}

void import_tolerance(Entity_Job& job) {
  const auto& f = static_cast<const OdDbFcf&>(job.ent);
  const OdGeVector3d dir = f.direction();
  auto tol = std::make_unique<GX_Tolerance>(to_pt(f.location()), kit_text(f.text()).c_str());
  tol->angle(direction_angle(dir.x, dir.y));
  std::optional<OdDbDimVars> own;
  const OdDbDimVars& v = effective_vars(job.ctx, f, own);
  const double h = v.getDouble(OdDimVar::DIMTXT);
  tol->set_height(finite(h) && h > 0 ? h : 1.0);
  GX_Dim_Style& s = tol->dimstyle();
  if (GX_Dim_Style* named = job.ctx.dim_style(job.ctx.record_name(f.dimensionStyle())))
    named->copy_to(s);
  copy_text_style(job.ctx, s, v.getId(OdDimVar::DIMTXSTY));
  COLORREF layer = 0, entity = 0;
  entity_colours(job, layer, entity);
  s.color(gx_dim::DIMCLRT, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRT), layer, entity)));
  s.color(gx_dim::DIMCLRD, int32_t(dim_colour(v.getInt(OdDimVar::DIMCLRD), layer, entity)));
  const double scale = v.getDouble(OdDimVar::DIMSCALE);
  if (finite(scale)) s.real_val(gx_dim::DIMSCALE, scale);
  file_entity(job, std::move(tol), attr_scale | attr_width);
}

}  // namespace zydwg
