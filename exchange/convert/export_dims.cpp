// Dimensions (with the blocks that show them, built from the kernel's own dimension
// geometry), leaders and tolerance frames.

#include "exchange/convert/export_dims.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "exchange/convert/export_entities.h"
#include "exchange/convert/export_text.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_tolerance.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

namespace zydwg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Zero is caught before the conversion, so by-block stays 0 in a style record whatever true_color
// makes of it; any other value goes through true_color to a colour index. The override path has no
// such special case and leaves zero to kit_color.
int32_t record_color(int32_t c) {
  if (c == 0) return 0;  // by block
  return true_color(c).colorIndex();
}

int32_t override_color(int32_t c) { return kit_color(c).colorIndex(); }

}  // namespace

// Builds a list of variable and value pairs from a kernel style, with no effect on the style or on
// any database. `colors` picks the conversion for the three colour variables, `withAunit` adds
// DIMAUNIT, and `fallbackFit` comes into play when the stored fit is above 5. The text style is
// not among the pairs, because it needs a record id; export_dimension adds it itself.
DimValues dim_style_values(const GX_Dim_Style& s, DimColors colors, bool withAunit,
                           int fallbackFit) {
  using V = OdDimVar;
  DimValues out;
  auto color = [&](int i) {
    return colors == DimColors::Record ? record_color(s.color(i)) : override_color(s.color(i));
  };
  out.emplace_back(V::DIMCLRE, color(gx_dim::DIMCLRE));
  out.emplace_back(V::DIMCLRT, color(gx_dim::DIMCLRT));
  out.emplace_back(V::DIMCLRD, color(gx_dim::DIMCLRD));
  // Each table pairs a kernel key with its kit variable, and the loop after it reads the key with
  // the accessor of that table's type. A new variable therefore belongs in the table that matches
  // how the kernel stores it: real_val here, int_val and bool_val in the two below.
  static constexpr std::pair<int, V> kReals[] = {
      {gx_dim::DIMALTF, V::DIMALTF}, {gx_dim::DIMASZ, V::DIMASZ},     {gx_dim::DIMCEN, V::DIMCEN},
      {gx_dim::DIMDLE, V::DIMDLE},   {gx_dim::DIMDLI, V::DIMDLI},     {gx_dim::DIMEXE, V::DIMEXE},
      {gx_dim::DIMEXO, V::DIMEXO},   {gx_dim::DIMGAP, V::DIMGAP},     {gx_dim::DIMLFAC, V::DIMLFAC},
      {gx_dim::DIMRND, V::DIMRND},   {gx_dim::DIMSCALE, V::DIMSCALE}, {gx_dim::DIMTM, V::DIMTM},
      {gx_dim::DIMTP, V::DIMTP},     {gx_dim::DIMTSZ, V::DIMTSZ},     {gx_dim::DIMTVP, V::DIMTVP},
      {gx_dim::DIMTXT, V::DIMTXT},   {gx_dim::DIMTFAC, V::DIMTFAC}};
  for (const auto& [k, v] : kReals) out.emplace_back(v, s.real_val(k));
  static constexpr std::pair<int, V> kInts[] = {
      {gx_dim::DIMALTD, V::DIMALTD}, {gx_dim::DIMALTTD, V::DIMALTTD}, {gx_dim::DIMALTU, V::DIMALTU},
      {gx_dim::DIMDEC, V::DIMDEC},   {gx_dim::DIMJUST, V::DIMJUST},   {gx_dim::DIMTAD, V::DIMTAD},
      {gx_dim::DIMTDEC, V::DIMTDEC}, {gx_dim::DIMADEC, V::DIMADEC}};
  for (const auto& [k, v] : kInts) out.emplace_back(v, int32_t(s.int_val(k)));
  // These three keep their low byte only.
  out.emplace_back(V::DIMTZIN, int32_t(s.int_val(gx_dim::DIMTZIN) & 0xFF));
  // A stored 0x0108, for instance, goes out as 8.
  out.emplace_back(V::DIMTOLJ, int32_t(s.int_val(gx_dim::DIMTOLJ) & 0xFF));
  out.emplace_back(V::DIMZIN, int32_t(s.int_val(gx_dim::DIMZIN) & 0xFF));
  if (withAunit) out.emplace_back(V::DIMAUNIT, int32_t(s.int_val(gx_dim::DIMAUNIT)));
  static constexpr std::pair<int, V> kFlags[] = {
      {gx_dim::DIMALT, V::DIMALT},   {gx_dim::DIMALTTZ, V::DIMALTTZ}, {gx_dim::DIMALTZ, V::DIMALTZ},
      {gx_dim::DIMLIM, V::DIMLIM},   {gx_dim::DIMSAH, V::DIMSAH},     {gx_dim::DIMSD1, V::DIMSD1},
      {gx_dim::DIMSD2, V::DIMSD2},   {gx_dim::DIMSE1, V::DIMSE1},     {gx_dim::DIMSE2, V::DIMSE2},
      {gx_dim::DIMSOXD, V::DIMSOXD}, {gx_dim::DIMTIH, V::DIMTIH},     {gx_dim::DIMTIX, V::DIMTIX},
      {gx_dim::DIMTOFL, V::DIMTOFL}, {gx_dim::DIMTOH, V::DIMTOH},     {gx_dim::DIMTOL, V::DIMTOL},
      {gx_dim::DIMUPT, V::DIMUPT}};
  for (const auto& [k, v] : kFlags) out.emplace_back(v, int32_t(s.bool_val(k) ? 1 : 0));
  // The fit the style was drawn with, in the variables that replaced DIMFIT.
  int fit = s.int_val(gx_dim::DIMFIT);
  // The fallback passes the same range test as a stored value. A fit of 7 with fallback 3 is
  // written as 3, while a fit of -1 is not replaced and leaves DIMATFIT and DIMTMOVE out of the
  // list.
  if (fit > 5) fit = fallbackFit;
  if (fit >= 0 && fit <= 5) {
    // A scratch set of variables does the translation: it takes the single fit number and gives
    // back the two values that stand for it, so the mapping stays in the kit.
    OdDbDimVars split;
    split.setDimfit(fit);
    out.emplace_back(V::DIMATFIT, split.getInt(V::DIMATFIT));
    out.emplace_back(V::DIMTMOVE, split.getInt(V::DIMTMOVE));
  }
  return out;
}

namespace {

// Drops the elevation: definition points and block geometry are written at z 0 whatever the kernel
// point holds.
OdGePoint3d flat(const Zy_Pt& p) { return {p.x, p.y, 0.0}; }

// Open polylines for an index or number frame: the box, then each stroke run of the number.
void export_frame(Export_Target& t, const GX_Drawable& src, const GX_Draw_Node* box,
                  const GX_Draw_Node* number, int32_t color) {
  // Writes one run of points as straight segments (bulge 0) and skips an empty run. The polyline
  // is not marked closed, so a box looks closed when its last point repeats the first. Colour and
  // layer are set after append, so that they stand over whatever append gives the entity; with no
  // layer record found, the layer is left as it was.
  auto add = [&](const Zy_Pt* pts, int n) {
    if (n <= 0) return;
    auto pl = odNew<OdDbPolyline>();
    for (int i = 0; i < n; ++i) pl->addVertexAt(unsigned(i), {pts[i].x, pts[i].y}, 0, -1, -1);
    append(t, pl.get());
    pl->setColor(true_color(color));
    const OdDbObjectId l = layer_id(t.ctx, src);
    if (!l.isNull()) pl->setLayer(l);
  };
  // dynamic_cast gives null both for a null node and for a node of another type, so a frame with
  // no box or no number writes just the part it has.
  if (const auto* set = dynamic_cast<const Zy_Pt_Set*>(box)) add(set->points(), set->count());
  if (const auto* sets = dynamic_cast<const Zy_Pt_Sets*>(number))
    for (int i = 0; i < sets->set_count(); ++i) add(sets->set_points(i), sets->count(i));
}

// Parallel or antiparallel within 1e-5 between unit vectors; zero vectors are neither.
bool along(double ax, double ay, double bx, double by) {
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // Written as a negated comparison so that a NaN length is refused along with zero.
  if (!(la > 0.0) || !(lb > 0.0)) return false;
  // The cross product of the two unit vectors is the sine of the angle between them, so the limit
  // is about 1e-5 radians. (1, 0) against (1, 0.001) gives about 0.001 and fails.
  return std::fabs((ax / la) * (by / lb) - (ay / la) * (bx / lb)) < 1e-5;
}

// The direction of a rotated dimension's line as the kernel lays it out: along its angle when
// the definition point lies square off one of the measured points, else across it.
double rotated_dimension_angle(const GX_Dimension& d) {
  // The vector n is the normal to the dimension angle. With angle 0, A (0, 0) and P (0, 5), P - A
  // runs along n = (0, 1) and the angle stays 0. With P (5, 3) and B (10, 0), neither difference
  // is along n, so the result is a quarter turn more. If P coincides with one measured point, that
  // test fails and the other point decides.
  const double th = d.dim_angle();
  const double nx = -std::sin(th), ny = std::cos(th);
  const Zy_Pt &P = d.definition_pt(), &A = d.dim_pt2(), &B = d.dim_pt3();
  if (along(nx, ny, P.x - A.x, P.y - A.y) || along(nx, ny, P.x - B.x, P.y - B.y)) return th;
  return th + kPi / 2.0;
}

// An ordinate dimension's look, which the kernel's dimension geometry does not lay out: a
// leader from the feature point (DIMEXO off it) along the measured axis's normal to the
// leader end, jogging across within the last two arrow sizes when the end is off that line,
// and the measured coordinate after the end, along the leader. Readers show the block, so
// without it the dimension would show nothing.
void ordinate_block(Export_Context& ctx, GX_Dimension& d, OdDbBlockTableRecord* rec) {
  // Works in a local frame: `along` is the signed run from the feature point to the leader end,
  // `side` the offset across it. For an x datum with F (10, 0) and L (12, 20), along is 20, side
  // is 2, dir is (0, 1) and across is (1, 0). The sign moves into dir, so the distances that
  // follow are positive for either direction.
  const GX_Dim_Style& s = d.dim_style();
  const Zy_Pt &F = d.dim_pt2(), &L = d.dim_pt3(), &O = d.definition_pt();
  const bool xDatum = (d.flag() & 0x40) != 0;
  // The leader runs across the measured axis: up or down for x, sideways for y.
  const double along = xDatum ? L.y - F.y : L.x - F.x;
  const double side = xDatum ? L.x - F.x : L.y - F.y;
  const double sign = along < 0.0 ? -1.0 : 1.0;
  const Zy_Pt dir = xDatum ? Zy_Pt(0, sign, 0) : Zy_Pt(sign, 0, 0);
  const Zy_Pt across = xDatum ? Zy_Pt(1, 0, 0) : Zy_Pt(0, 1, 0);
  const double length = std::fabs(along), exo = s.real_val(gx_dim::DIMEXO);
  const double asz = s.real_val(gx_dim::DIMASZ);
  // One infinite or NaN input would spread to every point computed below, so nothing is drawn; the
  // caller still returns the record, which then stays empty.
  for (double v : {F.x, F.y, L.x, L.y, O.x, O.y, exo, asz})
    if (!std::isfinite(v)) return;
  const OdCmColor line = kit_color(s.color(gx_dim::DIMCLRD));
  const OdCmColor textColor = kit_color(s.color(gx_dim::DIMCLRT));
  // Maps a distance t along the leader and an offset across it back to drawing coordinates.
  auto point = [&](double t, double off) {
    return OdGePoint3d{F.x + dir.x * t + across.x * off, F.y + dir.y * t + across.y * off, 0.0};
  };
  auto segment = [&](const OdGePoint3d& a, const OdGePoint3d& b) {
    // Drops zero-length lines, which arise when the limits below make two bends, or a bend and an
    // end, coincide.
    if (a == b) return;
    auto ln = odNew<OdDbLine>();
    ln->setStartPoint(a);
    ln->setEndPoint(b);
    // The defaults come before the colour because setDatabaseDefaults resets the colour to the
    // database's current one.
    ln->setDatabaseDefaults(ctx.db);
    ln->setColor(line);
    rec->appendOdDbEntity(ln.get());
  };
  // Capped at the leader length, so a DIMEXO longer than the leader leaves no line instead of one
  // running backwards.
  const double start = std::min(std::fabs(exo), length);
  if (std::fabs(side) < 1e-9) {
    segment(point(start, 0), point(length, 0));
  } else {
    // Without an arrow size the jog is sized by 1 unit. For length 20, start 0.6 and size 2.5, the
    // bends fall at 15 and 17.5. For length 4 they fall at 0.6 and 1.5, since the first may not
    // lie before the start. For length 1 both fall at 0.6, and the jog becomes a square step
    // across.
    const double jog = std::fabs(asz) > 0.0 ? std::fabs(asz) : 1.0;
    const double bend1 = std::max(start, length - 2.0 * jog);
    const double bend2 = std::max(bend1, length - jog);
    segment(point(start, 0), point(bend1, 0));
    segment(point(bend1, 0), point(bend2, side));
    segment(point(bend2, side), point(length, side));
  }
  const double lfac = s.real_val(gx_dim::DIMLFAC);
  // The value is an unsigned distance from the origin along the measured axis, scaled when DIMLFAC
  // is positive: F.x 10, O.x 4 and a factor of 2 give 12. A zero or negative factor leaves it
  // unscaled.
  double value = std::fabs(xDatum ? F.x - O.x : F.y - O.y);
  if (lfac > 0.0) value *= lfac;
  const double height = s.real_val(gx_dim::DIMTXT) * s.real_val(gx_dim::DIMSCALE);
  const GX_String& user = d.string();
  const OdString text = !user.empty() ? od_text(user) : od_text(s.format_value(value));
  // At this point the leader is already in the block, so a missing text, a height that is zero,
  // negative or NaN, or a style that hides its value costs the text alone.
  if (text.empty() || !(height > 0.0) || !s.show_value()) return;
  // Read bottom to top (x) or left to right (y); the text starts or ends at the gap after
  // the leader's end, whichever way the leader points.
  const OdGePoint3d at = point(length + s.real_val(gx_dim::DIMGAP), side);
  auto tx = odNew<OdDbText>();
  tx->setTextString(text);
  tx->setHeight(height);
  tx->setRotation(xDatum ? kPi / 2.0 : 0.0);
  tx->setHorizontalMode(sign > 0.0 ? OdDb::kTextLeft : OdDb::kTextRight);
  tx->setVerticalMode(OdDb::kTextVertMid);
  tx->setPosition(at);
  // With a justification other than the default, the alignment point is what places the text, so
  // it must be set as well as the position.
  tx->setAlignmentPoint(at);
  const OdDbObjectId style = text_style_id(ctx, s.text_style().name().to_cp936());
  tx->setDatabaseDefaults(ctx.db);
  tx->setTextStyle(style.isNull() ? ctx.db->getTextStyleStandardId() : style);
  tx->setColor(textColor);
  rec->appendOdDbEntity(tx.get());
}

// The anonymous block that shows a dimension: its own block when the kernel draws one,
// else lines, arrows and text from the kernel's dimension geometry.
OdDbObjectId dimension_block(Export_Context& ctx, GX_Dimension& d) {
  // The record goes into the table first because its id is needed as the owner for export_entity,
  // and it is returned on every path, even with nothing drawn in it. Three sources follow in order
  // of preference: the dimension's own block, the ordinate layout made here, and the kernel's
  // dimension geometry.
  auto table = odOpen<OdDbBlockTable>(ctx.db->getBlockTableId());
  auto rec = odNew<OdDbBlockTableRecord>();
  rec->setName(u"*D");
  const OdDbObjectId recId = table->add(rec.get());
  ++ctx.dimBlockCount;
  if (GX_Insert* ins = d.insert(); ins && ins->block()) {
    // The block shows the dimension where the file had it; the reference places it where the
    // dimension is now, so one moved since is written as copies through the reference.
    if (d.insert_pt() == Zy_Pt()) {
      export_entity(ctx, ins->block()->object_list().get_head(), recId);
      return recId;
    }
    // The reference takes the dimension's insertion point before it is exploded, because the
    // copies are placed by the reference. This sets the point on the kernel's own object, not on a
    // copy.
    ins->point(d.insert_pt());
    Zy_Void_List placed;
    ins->explode(nullptr, placed);
    export_entity(ctx, placed, recId);
    // The exploded copies belong to this function and are freed once their kit entities exist. The
    // list holds untyped pointers, hence the cast, which lets delete reach the GX_Object
    // destructor.
    for (Zy_Void_Node* n = placed.head(); n; n = n->next()) delete static_cast<GX_Object*>(n->entity());
    return recId;
  }
  if (d.kind() == OdDbDimension::kOrdinate) {
    ordinate_block(ctx, d, rec.get());
    return recId;
  }
  const GX_Dim_Style& s = d.dim_style();
  gx_dim_geom::Input in;
  in.kind = d.kind();
  in.P = d.definition_pt();
  in.T = d.text_mid();
  in.A = d.dim_pt2();
  in.B = d.dim_pt3();
  in.D = d.dim_pt4();
  in.K = d.arcdef_pt();
  in.dim_angle = d.dim_angle();
  in.stored_measurement = d.measurement();
  in.asz = s.real_val(gx_dim::DIMASZ);
  in.lfac = s.real_val(gx_dim::DIMLFAC);
  in.format = [&s](double v) { return s.format_value(v); };
  // The layout decides which parts exist; the code below only turns them into entities. If it
  // could not be built, the block stays empty but its id is still returned, so the caller needs no
  // separate failure case.
  const gx_dim_geom::Layout l = gx_dim_geom::layout(in);
  if (!l.built) return recId;
  const OdCmColor ext = kit_color(s.color(gx_dim::DIMCLRE));
  const OdCmColor line = kit_color(s.color(gx_dim::DIMCLRD));
  const OdCmColor textColor = kit_color(s.color(gx_dim::DIMCLRT));
  auto add = [&](OdDbEntity* e, const OdCmColor& c) {
    e->setDatabaseDefaults(ctx.db);
    e->setColor(c);
    rec->appendOdDbEntity(e);
  };
  auto segment = [&](const Zy_Pt& a, const Zy_Pt& b, const OdCmColor& c) {
    auto ln = odNew<OdDbLine>();
    ln->setStartPoint(flat(a));
    ln->setEndPoint(flat(b));
    add(ln.get(), c);
  };
  // At most two extension lines are drawn, and extension_line can refuse either one, in which case
  // that line is left out.
  for (size_t i = 0; i < l.ext_lines.size() && i < 2; ++i) {
    Zy_Pt mark, from, to;
    if (gx_dim_geom::extension_line(l.ext_lines[i].a, l.ext_lines[i].b, s.real_val(gx_dim::DIMEXO),
                                    s.real_val(gx_dim::DIMEXE), mark, from, to))
      segment(from, to, ext);
  }
  if (l.has_dim_line) {
    segment(l.dim_line.a, l.dim_line.b, line);
  } else if (l.arc.size() >= 2) {
    // A curved dimension line comes as sampled points and is written as one polyline with bulge 0,
    // so its smoothness is that of the samples. Fewer than two points draw nothing.
    auto pl = odNew<OdDbPolyline>();
    for (size_t i = 0; i < l.arc.size(); ++i)
      pl->addVertexAt(unsigned(i), {l.arc[i].x, l.arc[i].y}, 0, -1, -1);
    add(pl.get(), line);
  }
  for (const gx_dim_geom::Segment& e : l.extra) segment(e.a, e.b, line);
  if (l.has_text_leader) segment(l.text_leader.a, l.text_leader.b, line);
  const double asz = s.real_val(gx_dim::DIMASZ);
  const gx_dim_geom::Arrow_Shape shape = gx_dim_geom::arrow_shape(s.real_val(gx_dim::ARROW_SHAPE));
  for (const gx_dim_geom::Arrow& a : l.arrows) {
    Zy_Pt c[4];
    if (shape == gx_dim_geom::arrow_closed_filled) {
      // The arrowhead is a third as wide as it is long: size 3 gives width 1. It has three
      // corners, so the last is repeated to fill a four-point solid. An arrow whose corners cannot
      // be computed is skipped and the others are still drawn.
      if (!gx_dim_geom::arrow_corners(a.tip, a.dir, asz, asz / 3.0, c)) continue;
      c[3] = c[2];
    } else {
      const double width = shape == gx_dim_geom::arrow_arch_tick ? 0.15 * asz : 0.0;
      // The number of points chooses the entity. Two points are a plain stroke and become a line,
      // four are a tick with width and become a solid, and any other count draws nothing. An arch
      // tick of size 2.5 is 0.375 wide; the other shapes handled here have width 0.
      const int n = gx_dim_geom::tick_points(a.tip, a.dir, asz, width, c);
      if (n == 2) segment(c[0], c[1], line);
      if (n != 4) continue;
      // A solid's corners go across, not round: its third corner is the fourth round it.
      std::swap(c[2], c[3]);
    }
    auto solid = odNew<OdDbSolid>();
    for (unsigned i = 0; i < 4; ++i) solid->setPointAt(i, flat(c[i]));
    add(solid.get(), line);
  }
  const double height = s.real_val(gx_dim::DIMTXT) * s.real_val(gx_dim::DIMSCALE);
  const GX_String& user = d.string();
  const OdString text = !user.empty() ? od_text(user) : od_text(l.text);
  if (!text.empty() && height > 0.0 && s.show_value()) {
    // Above the line by the gap, centred, as the kernel places it.
    const double angle = std::atan2(l.text_dir.y, l.text_dir.x);
    const double gap = s.real_val(gx_dim::DIMGAP);
    // Shifts the text by the gap at right angles to its direction, to the left of the reading
    // direction. At angle 0 a gap of 1 adds 1 to y; at a quarter turn it takes 1 from x.
    const Zy_Pt at(l.text_pos.x - std::sin(angle) * gap, l.text_pos.y + std::cos(angle) * gap, 0);
    auto tx = odNew<OdDbText>();
    tx->setTextString(text);
    tx->setHeight(height);
    tx->setRotation(angle);
    tx->setHorizontalMode(OdDb::kTextCenter);
    tx->setVerticalMode(OdDb::kTextBottom);
    tx->setPosition(flat(at));
    tx->setAlignmentPoint(flat(at));
    const OdDbObjectId style = text_style_id(ctx, s.text_style().name().to_cp936());
    tx->setDatabaseDefaults(ctx.db);
    tx->setTextStyle(style.isNull() ? ctx.db->getTextStyleStandardId() : style);
    tx->setColor(textColor);
    rec->appendOdDbEntity(tx.get());
  }
  return recId;
}

// Writes the index frame first, then the dimension, so a dimension refused below can still leave
// its frame in the file. The entity is filled by kind, given its text and style, and appended;
// overrides, block and common properties follow. The block is built for dimensions that pass both
// early returns, so none is made for a refused one.
void export_dimension(Export_Target& t, GX_Dimension& d) {
  const GX_Dim_Style& s = std::as_const(d).dim_style();
  if (s.show_index()) {
    // The drawing is built on demand when the box is missing, but not for a dimension with its own
    // block; there export_frame copes with null nodes.
    if (!d.index_box_node() && !d.insert()) d.build_draw();
    export_frame(t, d, d.index_box_node(), d.index_node(), s.color(gx_dim::DIMCLRT));
  }
  const int kind = d.kind();
  if (kind == 7) return;
  // A zero measurement means there is nothing to lay out, unless the dimension brings its own
  // block to show.
  if (!d.insert() && d.measurement() == 0.0) return;
  const OdDbObjectId textStyle = text_style_id(t.ctx, s.text_style().name().to_cp936());
  const OdDbObjectId dimStyle = dim_style_id(t.ctx, s.name().to_cp936());
  OdDbDimensionPtr dim;
  const OdGePoint3d P = flat(d.definition_pt()), A = flat(d.dim_pt2()), B = flat(d.dim_pt3()),
                    D = flat(d.dim_pt4()), K = flat(d.arcdef_pt());
  // The meaning of the kernel points changes with the kind. P is the dimension line point for the
  // linear kinds, the end of the second line for the two-line angle, a chord point for a diameter,
  // the centre for a radius, the arc point for the three-point angle and the origin for an
  // ordinate. A change to one case says nothing about the others.
  switch (kind) {
    case OdDbDimension::kRotated: {
      auto e = odNew<OdDbRotatedDimension>();
      e->setXLine1Point(A);
      e->setXLine2Point(B);
      e->setDimLinePoint(P);
      e->setOblique(d.real(GX_Dimension::r_oblique));
      // The stored angle alone is not enough, since the line may run across it; the helper tests
      // the points to tell which.
      e->setRotation(rotated_dimension_angle(d));
      dim = e;
      break;
    }
    case OdDbDimension::kAligned: {
      auto e = odNew<OdDbAlignedDimension>();
      e->setXLine1Point(A);
      e->setXLine2Point(B);
      e->setDimLinePoint(P);
      e->setOblique(d.real(GX_Dimension::r_oblique));
      dim = e;
      break;
    }
    case OdDbDimension::kAngular2Line: {
      auto e = odNew<OdDb2LineAngularDimension>();
      e->setArcPoint(K);
      e->setXLine1Start(A);
      e->setXLine1End(B);
      e->setXLine2Start(D);
      e->setXLine2End(P);
      dim = e;
      break;
    }
    case OdDbDimension::kDiameter: {
      auto e = odNew<OdDbDiametricDimension>();
      e->setChordPoint(P);
      e->setFarChordPoint(D);
      dim = e;
      break;
    }
    case OdDbDimension::kRadius: {
      auto e = odNew<OdDbRadialDimension>();
      e->setCenter(P);
      e->setChordPoint(D);
      dim = e;
      break;
    }
    case OdDbDimension::kAngular3Point: {
      auto e = odNew<OdDb3PointAngularDimension>();
      e->setArcPoint(P);
      e->setXLine1Point(A);
      e->setXLine2Point(B);
      e->setCenterPoint(D);
      dim = e;
      break;
    }
    // Takes the ordinate kind and any number without a case above, so `dim` is set on every path
    // that reaches the code after the switch.
    default: {
      auto e = odNew<OdDbOrdinateDimension>();
      e->setDefiningPoint(A);
      e->setLeaderEndPoint(B);
      e->setOrigin(P);
      // The same flag bit chooses the axis in ordinate_block, so the entity and its picture
      // measure the same coordinate; change both together.
      if (d.flag() & 0x40)
        e->useXAxis();
      else
        e->useYAxis();
      dim = e;
      break;
    }
  }
  if (!d.string().empty())  // the user's text over the measured value, of any kind
    dim->setDimensionText(od_text(d.string()));
  else if (kind == OdDbDimension::kRotated || kind == OdDbDimension::kAligned)
    dim->setDimensionText(od_text(d.dim_text()));
  // Unlike the definition points, the text position keeps its z.
  const Zy_Pt& tm = d.text_mid();
  dim->setTextPosition({tm.x, tm.y, tm.z});
  if (d.usedefaulttextposition())
    dim->useDefaultTextPosition();
  else
    dim->useSetTextPosition();
  if (!dimStyle.isNull()) dim->setDimensionStyle(dimStyle);
  // The whole style is written as overrides on the dimension, besides the reference to its record,
  // so its look is still carried when no record was found. The database's own DIMFIT stands in for
  // a stored fit above 5.
  DimValues values = dim_style_values(s, DimColors::Override, true, t.ctx.db->getDIMFIT());
  // This pair goes in after the style's own DIMCEN, which is already in the list, so the order of
  // the two must be kept.
  if (kind == OdDbDimension::kRotated && t.ctx.op)
    values.emplace_back(OdDimVar::DIMCEN, t.ctx.op->system_setting().get_real_val(12));
  if (!textStyle.isNull()) values.emplace_back(OdDimVar::DIMTXSTY, textStyle);
  dim->setTextRotation(d.real(GX_Dimension::r_text_angle));
  append(t, dim.get());
  dim->setDimVarOverrides(values);
  dim->setDimBlockId(dimension_block(t.ctx, d));
  dim->setDimBlockPosition(flat(d.insert_pt()));
  // The layer too: a dimension left on layer 0 would no longer follow its layer's switches.
  finish(t, d, dim.get(), kXdata | kLayer | kLineweight);
}

// A leader gets no dimension style here; the six overrides set after append carry the style values
// it needs. Its number frame is written first as separate polylines, built on demand when the box
// is missing.
void export_leader(Export_Target& t, GX_Leader& ld) {
  const GX_Dim_Style& s = std::as_const(ld).dim_style();
  if (ld.show_number()) {
    if (!ld.number_box_node()) ld.build_draw();
    export_frame(t, ld, ld.number_box_node(), ld.number_node(), s.color(gx_dim::DIMCLRT));
  }
  auto e = odNew<OdDbLeader>();
  const Zy_Pt_Set& v = std::as_const(ld).set();
  // Vertices keep their z, unlike the points of a dimension.
  for (int i = 0; i < v.count(); ++i) {
    const Zy_Pt& p = v.points()[i];
    e->appendVertex({p.x, p.y, p.z});
  }
  if (ld.is_line())
    e->setToStraightLeader();
  else
    e->setToSplineLeader();
  if (ld.arrow_head())
    e->enableArrowHead();
  else
    e->disableArrowHead();
  append(t, e.get());
  e->setDimVarOverrides({{OdDimVar::DIMCLRD, int32_t(true_color(s.color(gx_dim::DIMCLRD)).colorIndex())},
                         {OdDimVar::DIMGAP, s.real_val(gx_dim::DIMGAP)},
                         {OdDimVar::DIMASZ, s.real_val(gx_dim::DIMASZ)},
                         {OdDimVar::DIMSCALE, s.real_val(gx_dim::DIMSCALE)},
                         {OdDimVar::DIMTXT, s.real_val(gx_dim::DIMTXT)},
                         {OdDimVar::DIMTAD, int32_t(s.int_val(gx_dim::DIMTAD))}});
  finish(t, ld, e.get(), kCurveSteps | kColorToSubents);
}

// Sets the frame's place, direction and text before append, and its style and overrides after it.
// Its text height comes from the tolerance itself and not from the style's DIMTXT, so frames
// sharing a style can differ in size.
void export_tolerance(Export_Target& t, GX_Tolerance& tol) {
  GX_Dim_Style& s = tol.dimstyle();
  auto e = odNew<OdDbFcf>();
  const Zy_Pt& p = tol.text_pos();
  e->setLocation({p.x, p.y, p.z});
  // A turned frame stays turned.
  e->setDirection({std::cos(tol.angle()), std::sin(tol.angle()), 0.0});
  e->setText(od_text(tol.frame_string()));
  append(t, e.get());
  DimValues values{{OdDimVar::DIMTXT, tol.get_height()},
                   {OdDimVar::DIMCLRT, int32_t(true_color(s.color(gx_dim::DIMCLRT)).colorIndex())},
                   {OdDimVar::DIMCLRD, int32_t(true_color(s.color(gx_dim::DIMCLRD)).colorIndex())},
                   {OdDimVar::DIMSCALE, s.real_val(gx_dim::DIMSCALE)}};
  const OdDbObjectId dimStyle = dim_style_id(t.ctx, s.name().to_cp936());
  if (!dimStyle.isNull()) e->setDimensionStyle(dimStyle);
  const OdDbObjectId textStyle = text_style_id(t.ctx, s.text_style().name().to_cp936());
  if (!textStyle.isNull()) values.emplace_back(OdDimVar::DIMTXSTY, textStyle);
  e->setDimVarOverrides(values);
  finish(t, tol, e.get(), kTextSteps);
}

}  // namespace

// The object id justifies each static_cast, so an id must stay paired with its class. True means
// that the kind belongs here, not that something was written: a dimension of kind 7 returns true
// with no dimension entity made. False leaves the object to the caller.
bool export_annotation_kind(Export_Target& t, GX_Object& obj) {
  switch (obj.object_id()) {
    case gx_id::id_dimension:
      export_dimension(t, static_cast<GX_Dimension&>(obj));
      return true;
    case gx_id::id_leader:
      export_leader(t, static_cast<GX_Leader&>(obj));
      return true;
    case gx_id::id_tolerance:
      export_tolerance(t, static_cast<GX_Tolerance&>(obj));
      return true;
    default:
      return false;
  }
}

}  // namespace zydwg
