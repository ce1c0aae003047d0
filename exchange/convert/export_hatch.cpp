// Hatches (and the pictures some hatches carry), raster images, block references with
// their attributes, groups and OLE objects.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/export_driver.h"
#include "exchange/convert/export_entities.h"
#include "exchange/convert/export_text.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_hatch.h"
#include "kernel/core/krx/gx_object_background.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/text/gx_text.h"
#include "platform/codec.h"
#include "zybase/zy_loop.h"
#include "zyimage/cx_image.h"

namespace zydwg {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// A group met at this depth counts as known but writes nothing, which bounds the recursion from
// export_composite_kind through export_entity and back, even for groups that contain each other.
constexpr int kMaxGroupDepth = 64;

// One pattern line: angle in degrees, base x, y, offset x, y, then dashes. False for a line
// that is not numbers.
bool parse_pattern_line(const std::string& text, std::vector<double>& v) {
  // The caller reuses one vector for all lines, so numbers of the line before must go first.
  v.clear();
  const char* p = text.c_str();
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number, and it reads "inf" and "nan" as numbers,
    // hence the second test.
    if (end == p || !std::isfinite(d)) return false;
    v.push_back(d);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    // A comma must stand between two numbers; blanks alone do not separate them. "45, 0,0, 0,3"
    // gives {45, 0, 0, 0, 3}, while "45 0" is refused.
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  // pattern_lines reads v[0] to v[4] and starts the dashes at v[5], so fewer than five numbers, or
  // an empty line, must not pass.
  return v.size() >= 5;
}

// Kit lines from the kernel's pattern strings. For a predefined pattern the type's angle and scale
// are taken out of the lines, because export_hatch sets both on the entity and they would
// otherwise count twice; other patterns keep their numbers as written.
OdHatchPattern pattern_lines(const GX_Hatch_Type& type, bool predefined) {
  // A scale of 0 would divide by zero; it means "as defined".
  const double scale = type.savedwg_scale() > 0.0 ? type.savedwg_scale() : 1.0;
  OdHatchPattern out;
  std::vector<double> v;
  for (const std::string& line : type.string_list()) {
    // One bad line gives up the whole hatch. export_hatch calls this before it appends anything,
    // so nothing of the hatch is in the record yet.
    if (!parse_pattern_line(line, v)) odThrow(eInvalidInput);
    OdHatchPatternLine l;
    double angle = v[0] * kPi / 180.0;
    if (predefined) {
      // Both angles are radians here. A line at 45 degrees with a saved angle of pi/2 gives -pi/4,
      // which the next step turns into 7pi/4.
      angle -= type.savedwg_angle();
      if (angle < 0.0) angle = std::fmod(angle, kTwoPi) + kTwoPi;
      // The angle has already been read from v[0], so dividing that element too does no harm. With
      // a scale of 2 an offset of 6 becomes 3, and dashes shrink alike.
      for (double& d : v) d /= scale;
    }
    l.m_dLineAngle = angle;
    l.m_basePoint = {v[1], v[2]};
    l.m_patternOffset = {v[3], v[4]};
    // A line of exactly five numbers gets an empty dash list, which is a continuous line.
    l.m_dashes.assign(v.begin() + 5, v.end());
    out.push_back(std::move(l));
  }
  return out;
}

// A new image definition in the image dictionary, named by the run's counter.
OdDbObjectId image_definition(Export_Context& ctx, const OdString& file, int width, int height) {
  auto dict = odOpen<OdDbDictionary>(OdDbRasterImageDef::createImageDictionary(ctx.db));
  if (!dict) odThrow(eNullObjectId);
  auto def = odNew<OdDbRasterImageDef>();
  def->setSourceFileName(file);
  def->setImageSize(width, height);
  // The counter is raised before use, so every call takes a fresh key and two pictures of the same
  // file get two definitions.
  return dict->setAt(odWide(std::to_string(++ctx.imageCount)), def.get());
}

// Writes the hatch's picture as a raster image stretched over the hatch's rectangle and clipped to
// its first loop. The background must have an image: export_hatch tests that before the call, and
// img is used here without a test.
void export_hatch_picture(Export_Target& t, GX_Hatch& h) {
  GX_Object_Background& bg = h.backround();
  const CxImage* img = bg.image();
  std::error_code ec;
  const std::string file = zy::cp936_to_utf8(bg.image_file());
  // With the error code a path that cannot be queried counts as absent instead of throwing.
  if (bg.image_file().empty() || !std::filesystem::exists(file, ec)) return;
  const Zy_Rect& r = h.rect();
  // The smaller coordinates give the lower left corner whichever way round the rectangle's corners
  // are stored.
  const double left = std::min(r.lt().x, r.rb().x), bottom = std::min(r.lt().y, r.rb().y);
  const double w = std::fabs(r.rb().x - r.lt().x), hgt = std::fabs(r.lt().y - r.rb().y);
  // A degenerate rectangle places no picture.
  if (!(w > 0.0) || !(hgt > 0.0)) return;
  const int pw = static_cast<int>(img->GetWidth()), ph = static_cast<int>(img->GetHeight());
  auto ent = odNew<OdDbRasterImage>();
  ent->setImageDefId(image_definition(t.ctx, od_text(bg.image_file()), pw, ph));
  ent->setOrientation({left, bottom, 0}, {w, 0, 0}, {0, hgt, 0});
  ent->setImageSize({double(pw), double(ph)});
  int options = OdDbRasterImage::kShow | OdDbRasterImage::kShowUnAligned;
  Zy_Void_Node* first = h.loop_list().head();
  const auto* loop = first ? static_cast<const Zy_Loop*>(first->entity()) : nullptr;
  if (loop && loop->count() >= 3) {
    // The clip is in pixels, not drawing units: with left 10, w 20 and an image 400 pixels wide, a
    // vertex at x 15 lands at 5 / 20 * 400 = 100.
    std::vector<OdGePoint2d> clip;
    const Zy_Loop_Node* n = loop->head();
    // One step more than the count, so that a ring of nodes repeats its first vertex and closes
    // the boundary; a list that ends in null stops at its last node.
    for (int i = 0; i <= loop->count() && n; ++i, n = n->next())
      clip.push_back({std::fabs(n->pt.x - left) / w * pw, std::fabs(n->pt.y - bottom) / hgt * ph});
    ent->setClipBoundary(OdDbRasterImage::kPoly, clip);
    ent->setClipped(true);
    options |= OdDbRasterImage::kClip;
  }
  ent->setDisplayOptions(options);
  append(t, ent.get());
  finish(t, h, ent.get(), kLayer);
}

// A hatch with a background image goes out as a picture only. Otherwise the pattern is set first,
// then the gradient, then the boundary, and the entity is appended once it is complete.
void export_hatch(Export_Target& t, GX_Hatch& h) {
  if (h.backround().image()) {
    export_hatch_picture(t, h);
    return;
  }
  auto ent = odNew<OdDbHatch>();
  ent->setAssociative(true);
  const GX_Hatch_Type* type = h.get_hatchtype();
  if (type) {
    // These two types keep angle and scale as properties of the hatch; pattern_lines gets the same
    // flag so that its lines match.
    const bool predefined = type->patterntype() == 1 || type->patterntype() == 4;
    const OdString name = od_text(type->name());
    OdHatchPattern lines = pattern_lines(*type, predefined);
    if (predefined) {
      ent->setPattern(OdDbHatch::kPreDefined, name);
      ent->setPatternAngle(type->savedwg_angle());
      ent->setPatternScale(type->savedwg_scale() > 0.0 ? type->savedwg_scale() : 1.0);
    } else {
      // The pattern's lines are registered under its name first, as setPattern passes only the
      // kind and the name.
      if (OdHatchPatternManager* pm = t.ctx.db->appServices()->patternManager())
        pm->appendPattern(OdDbHatch::kCustomDefined, name, lines);
      ent->setPattern(OdDbHatch::kCustomDefined, name);
      if (!h.is_gradient()) {
        // The lines of a custom pattern already hold their final angles and distances, so the
        // hatch must not turn or scale them again.
        ent->setPatternAngle(0.0);
        ent->setPatternScale(1.0);
      }
    }
    // A solid fill has no lines to define. Moving them is fine here, as appendPattern has already
    // had its use of them.
    if (!ent->isSolidFill()) ent->setPatternDefinitionLines(std::move(lines));
  }
  ent->setHatchStyle(OdDbHatch::kNormal);
  if (h.is_gradient()) {
    ent->setHatchObjectType(OdDbHatch::kGradientObject);
    ent->setGradient(OdDbHatch::kPreDefinedGradient, od_text(h.gradient_name()));
    ent->setGradientColors({true_color(h.gradient_color0()), true_color(h.gradient_color1())},
                           {0.0, 1.0});
  }
  // Segments of all open loops are collected here and become a single boundary after the walk,
  // since one open piece may be only part of an outline.
  std::vector<OdDbHatchEdge> open;
  for (Zy_Void_Node* n = h.loop_list().head(); n; n = n->next()) {
    const auto* loop = static_cast<const Zy_Loop*>(n->entity());
    if (!loop) continue;
    const std::vector<Zy_Pt> pts = loop->points();
    if (loop->closed()) {
      std::vector<OdGePoint2d> v;
      v.reserve(pts.size());
      for (const Zy_Pt& p : pts) v.push_back({p.x, p.y});
      ent->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline | OdDbHatch::kDerived, v, {});
    } else {
      // Four points give three edges. Written as i + 1 < size(), the test also holds for an empty
      // list, where size() - 1 would wrap around.
      for (size_t i = 0; i + 1 < pts.size(); ++i) {
        OdDbHatchEdge e;
        e.type = OdDbHatchEdge::kLine;
        e.start = {pts[i].x, pts[i].y};
        e.end = {pts[i + 1].x, pts[i + 1].y};
        open.push_back(e);
      }
    }
  }
  if (!open.empty()) ent->appendLoop(OdDbHatch::kDefault, open);
  append(t, ent.get());
  finish(t, h, ent.get(), kTextSteps);
}

// An image whose pixels are not loaded is still written, by its file name: its definition gets the
// size 0 x 0 and the entity's own image size stays unset.
void export_image(Export_Target& t, GX_Image& im) {
  const CxImage* img = im.image();
  const int pw = img ? static_cast<int>(img->GetWidth()) : 0;
  const int ph = img ? static_cast<int>(img->GetHeight()) : 0;
  const char* file = im.get_filename();
  auto ent = odNew<OdDbRasterImage>();
  ent->setImageDefId(image_definition(t.ctx, od_text(file), pw, ph));
  const double a = im.angle(), w = im.width(), h = im.height();
  const Zy_Pt o = im.lb();
  // The two vectors are the image's full width and height, the second a quarter turn ahead of the
  // first. Width 4, height 3 and an angle of pi/2 give (0, 4) and (-3, 0).
  ent->setOrientation({o.x, o.y, o.z}, {w * std::cos(a), w * std::sin(a), 0},
                      {h * std::cos(a + kPi / 2), h * std::sin(a + kPi / 2), 0});
  if (pw > 0 && ph > 0) ent->setImageSize({double(pw), double(ph)});
  int options = OdDbRasterImage::kShow | OdDbRasterImage::kShowUnAligned;
  Zy_Void_Node* first = im.loop_list().head();
  const auto* loop = first ? static_cast<const Zy_Loop*>(first->entity()) : nullptr;
  // The loop's points go out unchanged, unlike those of a hatch picture, which are converted from
  // drawing units to pixels.
  if (im.is_clipped() && loop && loop->count() >= 3) {
    std::vector<OdGePoint2d> clip;
    const Zy_Loop_Node* n = loop->head();
    for (int i = 0; i <= loop->count() && n; ++i, n = n->next()) clip.push_back({n->pt.x, n->pt.y});
    ent->setClipBoundary(OdDbRasterImage::kPoly, clip);
    ent->setClipped(true);
    options |= OdDbRasterImage::kClip;
  }
  ent->setDisplayOptions(options);
  append(t, ent.get());
  finish(t, im, ent.get(), kXdata | kHyperlink | kLayer | kLineweight);
}

// The record a reference to `block` names; null when the block was not written.
OdDbObjectId referenced_record(Export_Context& ctx, GX_Block* block) {
  // Blocks already entered in the context are found by pointer, which needs no name. The rest go
  // by name: ordinary names through the block table, "*D" by writing the block now, "*X" through
  // the renumbering, and other anonymous names give null.
  auto it = ctx.blocks.find(block);
  if (it != ctx.blocks.end()) return it->second;
  const std::string name = block->name().to_cp936();
  auto table = odOpen<OdDbBlockTable>(ctx.db->getBlockTableId());
  if (!table || name.empty()) return {};
  if (name[0] != '*') return table->getAt(od_text(name));
  // A dimension's block that came without its dimension (an arc dimension read from DWG):
  // the block goes with its reference, as an anonymous block of its own.
  if (name.size() >= 2 && (name[1] == 'D' || name[1] == 'd')) return export_block(ctx, *block);
  if (name.size() < 2 || (name[1] != 'X' && name[1] != 'x')) return {};
  // An anonymous block of another drawing: through the renumbering, else as named.
  const int n = std::atoi(name.c_str() + 2);
  // With 12 mapped to 40, a reference to "*X12" looks up "*X40".
  auto mapped = ctx.newNumber.find(n);
  const std::string wanted =
      mapped != ctx.newNumber.end() ? "*X" + std::to_string(mapped->second) : name;
  return table->getAt(od_text(wanted));
}

// Writes a block reference, or a grid of them, and then its attributes. An insert without a block
// or without a record for it is counted as not written.
void export_insert(Export_Target& t, GX_Insert& ins) {
  GX_Block* block = ins.block();
  if (!block) return not_written(t, ins);
  // A reference inside the block it names would make the file's blocks endless.
  if (t.ctx.visiting.count(block)) {
    t.ctx.skipped.push_back("reference to " + block->name().to_cp936() + " inside itself");
    return;
  }
  // This may write the block through export_block, so the test against blocks in progress has to
  // come before it.
  const OdDbObjectId rec = referenced_record(t.ctx, block);
  if (rec.isNull()) return not_written(t, ins);
  OdSmartPtr<OdDbBlockReference> ent;
  if (auto* grid = dynamic_cast<GX_Minsert*>(&ins)) {
    auto m = odNew<OdDbMInsertBlock>();
    // A grid stored with zero columns or rows still has one of each.
    m->setColumns(int(std::max<uint32_t>(grid->columns(), 1)));
    m->setRows(int(std::max<uint32_t>(grid->rows(), 1)));
    // Seen from below the open ran the columns the other way (see below): undone.
    m->setColumnSpacing(marked_facing_down(ins) ? -grid->column_spacing() : grid->column_spacing());
    m->setRowSpacing(grid->row_spacing());
    ent = m;
  } else {
    ent = odNew<OdDbBlockReference>();
  }
  ent->setBlockTableRecord(rec);
  const double* s = ins.scale();
  // A factor of zero would flatten the block, so it is written as 1.
  auto nz = [](double v) { return v == 0.0 ? 1.0 : v; };
  const Zy_Pt& p = ins.point();
  ent->setPosition({p.x, p.y, p.z});
  if (marked_facing_down(ins)) {
    // Seen from below the open mirrored x and turned the other way: undone.
    ent->setNormal({0, 0, -1});
    // A scale of (2, 1, 1) turned by 30 degrees becomes (-2, 1, 1) turned by -30 about the
    // downward normal.
    ent->setScaleFactors({-nz(s[0]), nz(s[1]), nz(s[2])});
    ent->setRotation(-ins.angle());
  } else {
    ent->setScaleFactors({nz(s[0]), nz(s[1]), nz(s[2])});
    ent->setRotation(ins.angle());
  }
  append(t, ent.get());
  finish(t, ins, ent.get(), kCurveSteps | (ins.display_flag() ? kColorToSubents : 0u));
  for (const std::unique_ptr<GX_Drawable>& d : ins.attribute_list()) {
    const auto* text = dynamic_cast<const GX_Text*>(d.get());
    if (!text) continue;
    auto att = odNew<OdDbAttribute>();
    // Defaults come first, as fill_attribute then overwrites them with the text's own style,
    // colour and layer.
    att->setDatabaseDefaults(t.ctx.db);
    fill_attribute(t.ctx, *text, *att);
    att->setTag(od_text(text->tag()));
    att->setInvisible(!text->visibility());
    ent->appendAttribute(att);
  }
}

void export_ole(Export_Target& t, GX_Ole& ole) {
  const unsigned char* data = ole.get_data();
  const int len = ole.get_len();
  if (!data || len <= 0) return not_written(t, ole);
  // The item from its compound document (its first 0xD0) on; bytes with none go as they are.
  const unsigned char* found = std::find(data, data + len, 0xD0);
  // In 100 bytes with the first 0xD0 at index 12, the 88 bytes from there on are written.
  const int start = found == data + len ? 0 : int(found - data);
  auto stream = OdMemoryStream::createNew(2048);
  stream->putBytes(data + start, static_cast<uint32_t>(len - start));
  // Writing leaves the stream at its end; the item has to be read from the start.
  stream->rewind();
  auto ent = odNew<OdDbOle2Frame>();
  ent->setItemHandler(stream.get());
  ent->setItemSize(6879, 3704);
  const Zy_Pt& ul = ole.upleft();
  const double w = ole.width(), h = ole.height();
  // Corners run clockwise from the upper left; y grows upwards, so the lower ones subtract the
  // height.
  ent->setPosition(OdDbOle2Frame::Rect{
      {ul.x, ul.y, 0}, {ul.x + w, ul.y, 0}, {ul.x + w, ul.y - h, 0}, {ul.x, ul.y - h, 0}});
  append(t, ent.get());
  finish(t, ole, ent.get(), kXdata | kLayer);
}

}  // namespace

// The object id picks the exporter. Hatches and OLE objects are cast without a check, so their ids
// must match their classes; for the other kinds a failed cast writes nothing but still reports the
// kind as known.
bool export_composite_kind(Export_Target& t, GX_Object& obj) {
  switch (obj.object_id()) {
    case gx_id::id_hatch:
      export_hatch(t, static_cast<GX_Hatch&>(obj));
      return true;
    case gx_id::id_image:
      if (auto* im = dynamic_cast<GX_Image*>(&obj)) export_image(t, *im);
      return true;
    case gx_id::id_insert:
    case gx_id::id_minsert:
      if (auto* ins = dynamic_cast<GX_Insert*>(&obj)) export_insert(t, *ins);
      return true;
    case gx_id::id_group: {
      auto* g = dynamic_cast<GX_Group*>(&obj);
      if (!g || g->members().empty() || t.ctx.groupDepth >= kMaxGroupDepth) return true;
      // Noted before its members are walked, so an outer group precedes the groups nested in it.
      t.ctx.groups.push_back(g);
      // Members the editing operations left in a list that is written anyway stay there.
      std::vector<GX_Object*> members;
      // A member is left out only when the group does not own it and its owner list is among those
      // walked; it would otherwise be written twice.
      for (GX_Object* m : g->members())
        if (g->owns(m) || !m->owner_list() || !t.ctx.walkedLists.count(m->owner_list()))
          members.push_back(m);
      // The depth must come back down on a throw too, or later groups would reach the limit too
      // early.
      ++t.ctx.groupDepth;
      try {
        export_entity(t.ctx, members, t.recordId);
      } catch (...) {
        --t.ctx.groupDepth;
        throw;
      }
      --t.ctx.groupDepth;
      return true;
    }
    case gx_id::id_ole:
      export_ole(t, static_cast<GX_Ole&>(obj));
      return true;
    default:
      return false;
  }
}

}  // namespace zydwg
