/*
 * Turns kernel objects into kit entities inside one block table record. The entry points take a
 * linked chain, a node list or a vector and pass each object to one routine, which offers it to
 * the exporter families in turn and erases its partial output if it throws. A curve exporter
 * builds the entity, appends it with the database defaults, then calls finish to lay the object's
 * own properties over them. The export context is the shared state: lookup caches, group
 * bookkeeping, and the tallies of what was left out. Groups must be written after the entities,
 * because they are assembled from the entity ids noted along the way.
 */
#include "exchange/convert/export_entities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unordered_set>

#include "exchange/convert/convert_common.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/text_encoders.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_url.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_fubian.h"
#include "kernel/entities/gx_fun_curver.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/entities/gx_xline.h"
#include "zybase/zy_loop.h"
#include "platform/codec.h"
#include "zybase/zy_void_list.h"

namespace zydwg {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;

// Drops the height, so callers that need it must store it separately, as the light polylines do
// with their elevation.
OdGePoint2d pt2(const Zy_Pt& p) { return {p.x, p.y}; }

// Whole objects only: what one object added to the record before it failed is erased.
void export_one(Export_Target& t, GX_Object* obj) {
  // A null pointer also fails this cast, so empty entries in a member list are passed over without
  // being counted.
  auto* drawable = dynamic_cast<GX_Drawable*>(obj);
  if (!drawable) return;
  const int id = static_cast<int>(obj->object_id());
  t.ctx.phase = std::to_string(id);
  const GX_General& g = drawable->general();
  // The by-block and by-layer markers are tested before the stored colour, so an entity goes on
  // following its block or layer. A default-made colour stands for by-layer here; an explicit one
  // keeps only its low 24 bits.
  if (g.color_by_block())
    t.color = OdCmColor(OdCmEntityColor::kByBlock);
  else if (g.color_by_layer())
    t.color = OdCmColor();
  else
    t.color = kit_color(g.color() & 0xFFFFFF);
  // One object may add several entities. Everything in the record from this index on belongs to
  // the current object; both the group bookkeeping and the clean-up after a failure rely on that.
  const size_t before = t.record->entityIds().size();
  try {
    // The first family that returns true ends the search. True means the object was dealt with,
    // which includes being counted as not written, so a family must return false for kinds that
    // are not its own.
    if (export_curve_kind(t, *obj) || export_text_kind(t, *obj) ||
        export_composite_kind(t, *obj) || export_annotation_kind(t, *obj)) {
      // Groups get no entry of their own: their content is found later by walking down to the
      // members that did produce entities.
      if (!t.ctx.groupMembers.empty() && obj->object_id() != gx_id::id_group &&
          t.ctx.groupMembers.count(obj)) {
        const std::vector<OdDbObjectId>& ids = t.record->entityIds();
        t.ctx.memberIds[obj].assign(ids.begin() + std::ptrdiff_t(before), ids.end());
      }
      return;
    }
    // Reached only when all four families declined the kind.
    not_written(t, *obj);
  } catch (const std::exception& e) {
    const std::vector<OdDbObjectId>& ids = t.record->entityIds();
    for (size_t i = before; i < ids.size(); ++i)
      if (OdDbObjectPtr o = ids[i].openObject()) o->erase();
    // The failure stops at this object: it is listed with its id and message, and the caller's
    // loop goes on to the next one.
    t.ctx.skipped.push_back("object " + std::to_string(id) + " (system id " +
                            std::to_string(drawable->system_id()) + "): " + e.what());
  }
}

// Throws instead of returning null, so the export functions below can use the record without
// checking it.
OdDbBlockTableRecordPtr open_record(const OdDbObjectId& id) {
  OdDbBlockTableRecordPtr r = odOpen<OdDbBlockTableRecord>(id);
  if (!r) odThrow(eNullObjectId);
  return r;
}

// Members of the list's groups (nested ones too) are noted first: their entities are kept
// for the groups, wherever the members are written.
void note_group_members(Export_Context& ctx, const GX_Group& g, int depth) {
  // Bounds the recursion for deeply nested groups. Levels 0 to 64 are walked and anything deeper
  // is ignored.
  if (depth > 64) return;
  for (GX_Object* m : g.members()) {
    // A member already in the set is not entered again, so a group reached by two paths is walked
    // once and a group that contains itself comes to an end.
    if (!m || !ctx.groupMembers.insert(m).second) continue;
    if (m->object_id() == gx_id::id_group)
      if (auto* inner = dynamic_cast<GX_Group*>(m)) note_group_members(ctx, *inner, depth + 1);
  }
}

// Gathers the entity ids under a member depth first: its own, then those of the groups nested in
// it. No visited set is kept, so the depth limit is what ends a group that contains itself.
void collect_member_ids(const Export_Context& ctx, const GX_Object* m,
                        std::vector<OdDbObjectId>& out, int depth) {
  if (depth > 64) return;
  if (auto it = ctx.memberIds.find(m); it != ctx.memberIds.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  if (m->object_id() == gx_id::id_group)
    if (auto* inner = dynamic_cast<const GX_Group*>(m))
      for (const GX_Object* n : inner->members())
        if (n) collect_member_ids(ctx, n, out, depth + 1);
}

}  // namespace

// Needs the member ids that export_one stores, so it has to run after the entities are written. It
// also fills groupRecords, which maps each kernel group to its file group.
void export_groups(Export_Context& ctx) {
  if (ctx.groups.empty()) return;
  auto dict = odOpen<OdDbDictionary>(ctx.db->getGroupDictionaryId());
  if (!dict) return;
  int anonymous = 0;
  // Names the kernel's groups hold (an open keeps "*A3" on the parts of an anonymous group
  // across spaces): a name made for an unnamed group never joins one of them.
  std::unordered_set<OdString> held;
  // Held names go through od_name like the keys below, so both sides are compared in the same
  // form.
  for (const GX_Group* g : ctx.groups)
    if (!g->name().empty()) held.insert(od_name(g->name()));
  for (const GX_Group* g : ctx.groups) {
    std::vector<OdDbObjectId> ids;
    collect_member_ids(ctx, g, ids, 0);
    // A group none of whose members produced an entity gets no record.
    if (ids.empty()) continue;
    OdString key = od_name(g->name());
    // An unnamed group takes the next free number: if "*A1" is held by another kernel group, the
    // first unnamed one becomes "*A2". The counter runs on across groups, so two unnamed groups do
    // not end up sharing a key.
    while (key.empty() || (g->name().empty() && held.count(key)))
      key = u"*A" + odWide(std::to_string(++anonymous));
    // Groups of one name are one file group: an open makes one kernel group per space (or
    // block) its members lie in.
    if (auto same = odOpen<OdDbGroup>(dict->getAt(key))) {
      // Only the ids are added here. The description and the selectable flag stay those of the
      // first group written under this name.
      for (const OdDbObjectId& id : ids) same->append(id);
      ctx.groupRecords[g] = same->objectId();
      continue;
    }
    auto group = odNew<OdDbGroup>();
    // Entering the group in the dictionary yields its id, which is noted before the members go in.
    ctx.groupRecords[g] = dict->setAt(key, group);
    for (const OdDbObjectId& id : ids) group->append(id);
    const GX_Prop_List& props = g->prop_list();
    if (const char* d = props.get_val(kGroupDescriptionProp)) group->setDescription(od_text(d));
    if (const char* u = props.get_val(kGroupUnselectableProp); u && *u == '1')
      group->setSelectable(false);
  }
}

namespace {

// Kinds whose export makes no block, object or table record beyond its own entity (a text
// names its style by name, found, never made).
bool plain_kind(const GX_Object& o) {
  // Used to filter model space: a plain kind may be left out when it is not wanted, while the
  // other kinds are written regardless because other records can depend on what their export
  // creates.
  switch (o.object_id()) {
    case gx_id::id_line:
    case gx_id::id_circle:
    case gx_id::id_arc:
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc:
    case gx_id::id_point:
    case gx_id::id_polyline:
    case gx_id::id_polygon:
    case gx_id::id_fubian:
    case gx_id::id_bspline:
    case gx_id::id_solid:
    case gx_id::id_face:
    case gx_id::id_xline:
    case gx_id::id_ray:
    case gx_id::id_text:
    case gx_id::id_trace_text:
    case gx_id::id_mtext:
      return true;
    default:
      return false;
  }
}

}  // namespace

void export_entity(Export_Context& ctx, GX_Object* first, const OdDbObjectId& target) {
  if (!first) return;
  OdDbBlockTableRecordPtr rec = open_record(target);
  Export_Target t{ctx, rec.get(), target, {}};
  // Notes that this list has been walked, for other users of the context.
  if (first->owner_list()) ctx.walkedLists.insert(first->owner_list());
  // A separate pass ahead of the writing, because a member may stand before its group in the
  // chain, and export_one keeps ids only for objects already noted as members.
  for (GX_Object* o = first; o; o = o->next())
    if (o->object_id() == gx_id::id_group)
      if (auto* g = dynamic_cast<GX_Group*>(o)) note_group_members(ctx, *g, 0);
  // The filter applies only when the chain is the model list itself. For any other list, or when
  // no filter is set, the pointer is null and everything is written.
  const auto* only = ctx.modelList && first->owner_list() == ctx.modelList ? ctx.onlyModel : nullptr;
  for (GX_Object* o = first; o; o = o->next())
    if (!only || !plain_kind(*o) || only->count(o)) export_one(t, o);
}

// Unlike the chain version this one does not note groups, so ids are kept only for members noted
// beforehand. The nodes carry untyped pointers, and each must have been stored as a GX_Object.
void export_entity(Export_Context& ctx, const Zy_Void_List& members, const OdDbObjectId& target) {
  if (!members.head()) return;
  OdDbBlockTableRecordPtr rec = open_record(target);
  Export_Target t{ctx, rec.get(), target, {}};
  for (Zy_Void_Node* n = members.head(); n; n = n->next())
    export_one(t, static_cast<GX_Object*>(n->entity()));
}

void export_entity(Export_Context& ctx, const std::vector<GX_Object*>& members,
                   const OdDbObjectId& target) {
  // Tested before the record is opened, so an empty list with a null target does nothing instead
  // of throwing.
  if (members.empty()) return;
  OdDbBlockTableRecordPtr rec = open_record(target);
  Export_Target t{ctx, rec.get(), target, {}};
  for (GX_Object* o : members) export_one(t, o);
}

// ---- Shared pieces ----

std::string dxf_kind_name(const GX_Object& obj) {
  // These names are the keys of the not-written tally, so kinds that share one are counted
  // together: a polygon and a polyline both add to "LWPOLYLINE". An unlisted kind shows its
  // numeric id.
  switch (obj.object_id()) {
    case gx_id::id_arc: return "ARC";
    case gx_id::id_arc_text: return "ARCALIGNEDTEXT";
    case gx_id::id_bspline: return "SPLINE";
    case gx_id::id_circle: return "CIRCLE";
    case gx_id::id_dimension: return "DIMENSION";
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc: return "ELLIPSE";
    case gx_id::id_hatch: return "HATCH";
    case gx_id::id_insert:
    case gx_id::id_minsert: return "INSERT";
    case gx_id::id_image: return "IMAGE";
    case gx_id::id_line: return "LINE";
    // Two classes share this id, so only the object's real type tells a vertex list from a
    // multiline.
    case gx_id::id_lines: return dynamic_cast<const GX_Lines*>(&obj) ? "POLYLINE" : "MLINE";
    case gx_id::id_xline: return "XLINE";
    case gx_id::id_ray: return "RAY";
    case gx_id::id_polygon:
    case gx_id::id_polyline:
    case gx_id::id_fubian: return "LWPOLYLINE";
    case gx_id::id_fun_curver:
    case gx_id::id_polyface_mesh:
    case gx_id::id_polygon_mesh: return "POLYLINE";
    case gx_id::id_solid: return "SOLID";
    case gx_id::id_text:
    case gx_id::id_trace_text: return "TEXT";
    case gx_id::id_tolerance: return "TOLERANCE";
    case gx_id::id_mtext: return "MTEXT";
    case gx_id::id_point: return "POINT";
    case gx_id::id_face: return "3DFACE";
    case gx_id::id_group: return "GROUP";
    case gx_id::id_extend_obj: return "ACAD_PROXY_ENTITY";
    case gx_id::id_ole: return "OLE2FRAME";
    case gx_id::id_leader: return "LEADER";
    default: return "object kind " + std::to_string(obj.object_id());
  }
}

// A kind seen for the first time starts from zero, as the map creates its entry here.
void not_written(Export_Target& t, const GX_Object& obj) { ++t.ctx.notWritten[dxf_kind_name(obj)]; }

std::vector<std::string> not_written_lines(const Export_Context& ctx) {
  std::vector<std::string> out;
  for (const auto& [kind, n] : ctx.notWritten)
    out.push_back(odCounted(n, kind) + " not written");
  return out;
}

// Must come before finish: the defaults set here stay in force only where finish does not replace
// them. Setting them later would undo the object's own colour, layer and line type.
OdDbObjectId append(Export_Target& t, OdDbEntity* ent) {
  ent->setDatabaseDefaults(t.ctx.db);
  return t.record->appendOdDbEntity(ent);
}

// Leaves the choice of colour form to set_entity_color, whereas true_color stores the three
// components directly.
OdCmColor kit_color(int32_t colorref) {
  OdCmColor c;
  set_entity_color(static_cast<COLORREF>(colorref), c);
  return c;
}

OdCmColor true_color(int32_t colorref) {
  OdCmColor c;
  const uint32_t v = static_cast<uint32_t>(colorref);
  // A COLORREF holds red in its lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
  c.setRGB(uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF));
  return c;
}

OdString od_text(const GX_String& s) {
  const char16_t* u = s.unicode();
  // A string without Unicode text becomes an empty kit string.
  return u ? OdString(u) : OdString();
}

OdString od_text(const std::string& cp936) { return kernel_text(cp936); }

OdString od_text(const char* cp936) { return cp936 ? kernel_text(cp936) : OdString(); }

// Names have their text escapes resolved, which od_text does not do. The layer, style and line
// type lookups and the group keys in this code all use this form, so a lookup by od_text could
// miss a record.
OdString od_name(const GX_String& s) { return odResolveTextEscapes(od_text(s)); }

OdString od_name(const std::string& cp936) { return odResolveTextEscapes(od_text(cp936)); }

// Cuts text into pieces of at most kXdataChunk bytes that join up to the original. The limit must
// be at least 2, or a two-byte character would never fit and the loop would not advance.
std::vector<std::string> split_xdata_text(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = pos;
    // Step by whole characters (a lead byte takes its trail byte along).
    while (end < s.size()) {
      // A lead byte with nothing after it counts as a single byte, so the step cannot run past the
      // end of the string.
      const size_t step =
          (static_cast<unsigned char>(s[end]) >= 0x81 && end + 1 < s.size()) ? 2 : 1;
      if (end + step - pos > kXdataChunk) break;
      end += step;
    }
    // Only a real cut needs this check; the last piece ends where the text ends.
    if (end < s.size()) {
      // An escape cut in two would no longer read as one character.
      const size_t look = end - pos > 6 ? end - 6 : pos;
      for (size_t i = end; i-- > look;) {
        // An escape such as \U+4E2D takes seven bytes, so one that starts up to six bytes before
        // the cut would be split. With the cut at 250 and the backslash at 247, the piece ends at
        // 247 and the next one opens with the whole escape.
        if (s[i] == '\\' && i + 2 < s.size() && (s[i + 1] == 'U' || s[i + 1] == 'M') &&
            s[i + 2] == '+') {
          // An escape at the very start of the piece is left where it is, since moving the cut
          // there would give an empty piece and no progress.
          if (i > pos) end = i;
          break;
        }
      }
    }
    out.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// Builds the extended data in a fixed order: the application name (1001), the text in pieces
// (1000), the system id (1071), then, if asked for and present, a fill marker with colour and
// alpha. The order carries the meaning, because items of one type have no labels.
OdResBufPtr kadrel_xdata(const GX_Drawable& src, bool fillItems) {
  OdResBufPtr head = OdResBuf::newRb(1001, OdString(u"KADREL"));
  OdResBuf* tail = head.get();
  // Each item is linked behind the last and the tail moves on to it; the head keeps the whole
  // chain alive.
  auto add = [&](OdResBufPtr item) { tail = tail->setNext(std::move(item)).get(); };
  const GX_Xdata& x = src.xdata();
  if (x.size() != 0 && x.buffer()) {
    std::string text(x.buffer(), x.size());
    text.resize(std::strlen(text.c_str()));  // the buffer is text; a NUL ends it
    for (const std::string& piece : split_xdata_text(text))
      add(OdResBuf::newRb(1000, kernel_text(piece)));
  }
  add(OdResBuf::newRb(1071, static_cast<int32_t>(src.system_id())));
  if (fillItems) {
    if (const GX_Fill* f = src.fill()) {
      add(OdResBuf::newRb(1000, OdString(u"KADREL_FILL")));
      add(OdResBuf::newRb(1071, f->color()));
      add(OdResBuf::newRb(1071, static_cast<int32_t>(f->alpha())));
    }
  }
  return head;
}

OdDbObjectId layer_id(Export_Context& ctx, const GX_Drawable& src) {
  const GX_Layer* l = src.general().layer();
  if (!l) return {};
  auto it = ctx.layers.find(l);
  if (it != ctx.layers.end()) return it->second;
  // A layer the driver did not see (a block's entity on another drawing's layer): by name.
  OdDbObjectId id;
  if (auto table = odOpen<OdDbLayerTable>(ctx.db->getLayerTableId()))
    id = table->getAt(od_name(l->name()));
  // A failed lookup is stored too, as a null id, so an unknown layer is searched for only once. A
  // layer record added after that would not be noticed.
  ctx.layers.emplace(l, id);
  return id;
}

namespace {

template <class Table>
OdDbObjectId record_by_name(Export_Context& ctx,
                            std::unordered_map<std::string, OdDbObjectId>& cache,
                            const OdDbObjectId& tableId, const std::string& name) {
  // Keyed by the name as the kernel spells it. Misses are cached as null, so the table records
  // have to exist before the first lookup of their name. An empty name gives null without opening
  // the table.
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  OdDbObjectId id;
  if (!name.empty())
    if (auto table = odOpen<Table>(tableId)) id = table->getAt(od_name(name));
  cache.emplace(name, id);
  return id;
}

}  // namespace

OdDbObjectId text_style_id(Export_Context& ctx, const std::string& name) {
  return record_by_name<OdDbTextStyleTable>(ctx, ctx.textStyles, ctx.db->getTextStyleTableId(), name);
}

OdDbObjectId dim_style_id(Export_Context& ctx, const std::string& name) {
  return record_by_name<OdDbDimStyleTable>(ctx, ctx.dimStyles, ctx.db->getDimStyleTableId(), name);
}

OdDbObjectId linetype_id(Export_Context& ctx, const std::string& name) {
  return record_by_name<OdDbLinetypeTable>(ctx, ctx.linetypes, ctx.db->getLinetypeTableId(), name);
}

// Applies the properties chosen by the step bits. It expects an entity that append has already
// given its defaults, since a line type or layer that cannot be found simply leaves the default in
// place.
void finish(Export_Target& t, const GX_Drawable& src, OdDbEntity* ent, unsigned steps) {
  const GX_General& g = src.general();
  if (steps & kColor) ent->setColor(t.color, (steps & kColorToSubents) != 0);
  // The kernel's by-layer and by-block markers win over the line type it resolved for them,
  // so the entity keeps following its layer or block.
  if (steps & kLinetype) {
    if (g.ltype_by_layer()) {
      ent->setLinetype(t.ctx.db->getLinetypeByLayerId());
    } else if (g.ltype_by_block()) {
      ent->setLinetype(t.ctx.db->getLinetypeByBlockId());
    } else if (g.line_type()) {
      const OdDbObjectId lt = linetype_id(t.ctx, g.line_type()->name());
      if (!lt.isNull()) ent->setLinetype(lt);
    }
  }
  if (steps & kLinetypeScale) ent->setLinetypeScale(g.line_scale());
  if (steps & kXdata) {
    OdResBufPtr xd = kadrel_xdata(src, (steps & kFillItems) != 0);
    ent->setXData(xd.get());
  }
  if ((steps & kHyperlink) && g.url()) {
    const GX_URL* url = g.url();
    OdDbEntityHyperlinkPE::append(
        ent, {od_text(url->current_address()), od_text(url->display_name()), OdString()});
  }
  if (steps & kLayer) {
    const OdDbObjectId l = layer_id(t.ctx, src);
    if (!l.isNull()) ent->setLayer(l);
  }
  // Not governed by any step bit: a kept transparency is restored on every entity that passes
  // through here, as the raw decimal number it was stored as.
  if (const char* kept = src.prop_list().get_val(kTransparencyProp))
    ent->setTransparency(uint32_t(std::strtoul(kept, nullptr, 10)));
  if (steps & kLineweight) {
    // As with line types, the by-layer and by-block markers come before the object's own width.
    if (g.linewidth_by_layer())
      ent->setLineWeight(OdDb::kLnWtByLayer);
    else if (g.linewidth_by_block())
      ent->setLineWeight(OdDb::kLnWtByBlock);
    else
      ent->setLineWeight(g.display_width());
  }
}

// ---- Curves and surfaces ----

namespace {

// The parameter of the point seen at angle `s` from the centre, as the kernel draws it.
double param_at(double s, double major, double minor) {
  // Quarter-turn angles equal their parameters and are returned exactly, free of rounding.
  if (s == 0.0 || s == kPi * 0.5 || s == kPi || s == kPi * 1.5) return s;
  // Scales the sine by the major and the cosine by the minor radius. With radii 2 and 1, an angle
  // of 45 degrees gives atan2(1.414, 0.707), about 63.4 degrees, and the ellipse point there,
  // (0.894, 0.894), does lie at 45 degrees.
  double t = std::atan2(std::sin(s) * major, std::cos(s) * minor);
  return t < 0.0 ? t + kTwoPi : t;
}

void export_ellipse(Export_Target& t, GX_Ellipse& e, bool arc) {
  double a = e.major(), b = e.minor(), theta = e.angle();
  double start = 0.0, end = kTwoPi;
  if (arc) {
    // The kernel keeps the arc's ends as angles seen from the centre; the formats want the
    // ellipse's parameters there, or another arc is drawn.
    auto& ea = static_cast<GX_Ellipse_Arc&>(e);
    // The start is brought into 0 up to but not including a full turn, the end into above 0 up to
    // a full turn. An arc from 0 to 0 therefore runs the whole way round instead of having no
    // length.
    double s = std::fmod(ea.start_angle(), kTwoPi);
    if (s < 0.0) s += kTwoPi;
    double f = std::fmod(ea.end_angle(), kTwoPi);
    if (f <= 0.0) f += kTwoPi;
    // Worked out with the radii as the kernel holds them, so this has to precede the swap below.
    start = param_at(s, a, b);
    end = param_at(f, a, b);
    if (end - kTwoPi > 1e-5) end -= kTwoPi;
  }
  // A zero major axis has no direction the formats can store.
  if (!(std::fabs(a) > 0.0) && !(std::fabs(b) > 0.0)) odThrow(eInvalidInput);
  // The stored ratio b / a must not exceed 1. Example: radii 1 and 2, angle 0, parameters 0 to 90
  // degrees become radii 2 and 1, angle 90, parameters 270 to 360, which still runs from (1, 0) to
  // (0, 2).
  if (b > a) {
    // The longer radius becomes the major axis; parameters turn with it.
    std::swap(a, b);
    theta += kPi / 2.0;
    if (arc) {
      start -= kPi / 2.0;
      end -= kPi / 2.0;
      if (start < 0.0) start += kTwoPi;
      // The end uses "or equal" where the start does not, so an end landing on 0 becomes a full
      // turn and stays after the start.
      if (end <= 0.0) end += kTwoPi;
    }
  }
  auto ent = odNew<OdDbEllipse>();
  ent->set(to_od(e.center()), {0, 0, 1}, {a * std::cos(theta), a * std::sin(theta), 0}, b / a, start,
           end);
  append(t, ent.get());
  // Only the full ellipse carries its fill in the extended data; an arc does not.
  finish(t, e, ent.get(), arc ? kCurveSteps : kCurveSteps | kFillItems);
}

void export_spline(Export_Target& t, GX_Bspline& s) {
  Zy_Pt_Set& fit = s.fitpts();
  Zy_Pt_Set& ctl = s.ctlpts();
  if (fit.count() == 0 && ctl.count() == 0) return not_written(t, s);
  auto ent = odNew<OdDbSpline>();
  auto vec = [](const Zy_Uvec& v) { return OdGeVector3d{v.x, v.y, v.z}; };
  // Fit points win when the spline has both kinds: the control points and knots are then not
  // passed on.
  if (fit.count() != 0) {
    std::vector<OdGePoint3d> pts;
    pts.reserve(size_t(fit.count()));
    for (int i = 0; i < fit.count(); ++i) pts.push_back(to_od(fit.points()[i]));
    ent->setFitData(pts, s.degree(), 1e-10, vec(s.starttangent()), vec(s.endtangent()));
  } else {
    std::vector<OdGePoint3d> pts;
    pts.reserve(size_t(ctl.count()));
    for (int i = 0; i < ctl.count(); ++i) pts.push_back(to_od(ctl.points()[i]));
    const double* k = s.knot();
    // A null knot pointer gives an empty knot list.
    std::vector<double> knots(k, k + (k ? s.knot_number() : 0));
    ent->setNurbsData(s.degree(), false, false, false, pts, knots, {}, 1e-10, 1e-10);
  }
  append(t, ent.get());
  finish(t, s, ent.get(), kCurveSteps);
}

OdSmartPtr<OdDb3dPolyline> polyline_3d(const std::vector<Zy_Pt>& pts, bool closed) {
  auto ent = odNew<OdDb3dPolyline>();
  for (const Zy_Pt& p : pts) {
    auto v = odNew<OdDb3dPolylineVertex>();
    v->setVertexFlags(32);  // a 3-D polyline's vertex
    v->setPosition(to_od(p));
    ent->appendVertex(v);
  }
  if (closed) ent->makeClosed();
  return ent;
}

// Heights are compared exactly, so the slightest difference makes an outline 3-D. An empty list
// counts as flat, and callers must check for it before they read the first point.
bool flat(const std::vector<Zy_Pt>& pts) {
  for (const Zy_Pt& p : pts)
    if (p.z != pts.front().z) return false;
  return true;
}

// Kinds the files have no record for, written as the outline they draw: a light polyline
// when the points lie at one height, else a 3-D polyline. A closing point that repeats the
// first is dropped for the closed flag.
void export_outline(Export_Target& t, GX_Drawable& src, std::vector<Zy_Pt> pts, bool closed) {
  if (closed && pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  // Tested after the closing point is dropped: two equal points of a closed outline leave one,
  // which is counted as not written.
  if (pts.size() < 2) return not_written(t, src);
  if (!flat(pts)) {
    auto ent = polyline_3d(pts, closed);
    append(t, ent.get());
    finish(t, src, ent.get(), kCurveSteps);
    return;
  }
  auto ent = odNew<OdDbPolyline>();
  for (size_t i = 0; i < pts.size(); ++i) ent->addVertexAt(uint32_t(i), pt2(pts[i]));
  ent->setClosed(closed);
  ent->setElevation(pts.front().z);
  append(t, ent.get());
  finish(t, src, ent.get(), kCurveSteps);
}

// Copies the points the kernel draws. The segment set must have been built already; the caller
// does so when it is empty.
std::vector<Zy_Pt> shown_points(const GX_Geom& g) {
  const Zy_Pt_Set& s = g.segment_set();
  return {s.points(), s.points() + s.count()};
}

void export_lines(Export_Target& t, GX_Lines& l) {
  std::vector<Zy_Pt> pts;
  // The vertex list takes precedence, and the plain point set serves only when that list is empty.
  // The result is always an open 3-D polyline, even at a single height.
  if (!l.pt_list().empty()) {
    for (const GX_Lines::Vertex& v : l.pt_list()) pts.push_back(v.p);
  } else {
    pts.assign(l.pt_set().points(), l.pt_set().points() + l.pt_set().count());
  }
  auto ent = polyline_3d(pts, false);
  append(t, ent.get());
  finish(t, l, ent.get(), kCurveSteps | kFillItems);
}

void export_unbounded(Export_Target& t, GX_Line& l, bool both_ways) {
  const Zy_Vec d = l.end() - l.start();
  // Two equal points give no direction to store. Written as a negated test, it also catches a
  // length that is not a number.
  if (!(d.len() > 0.0)) return not_written(t, l);
  OdSmartPtr<OdDbRay> ent = both_ways ? OdSmartPtr<OdDbRay>(odNew<OdDbXline>()) : odNew<OdDbRay>();
  ent->setBasePoint(to_od(l.start()));
  ent->setUnitDir({d.x, d.y, d.z});
  append(t, ent.get());
  finish(t, l, ent.get(), kCurveSteps);
}

void export_polygon_mesh(Export_Target& t, GX_Polygon_Mesh& m) {
  // The vertices must fill the grid exactly: a 3 by 4 mesh needs 12 points, and any other count is
  // tallied as not written.
  if (m.meshm() < 2 || m.meshn() < 2 || m.count() != m.meshm() * m.meshn())
    return not_written(t, m);
  auto ent = odNew<OdDbPolygonMesh>();
  ent->setMSize(m.meshm());
  ent->setNSize(m.meshn());
  ent->setMSurfaceDensity(m.meshm_density());
  ent->setNSurfaceDensity(m.meshn_density());
  // Flag 16 marks a polygon mesh, 1 closes it in the M direction and 32 in the N direction, so a
  // mesh closed both ways gets 49.
  ent->setPolylineFlags(16 | (m.meshm_closed() ? 1 : 0) | (m.meshn_closed() ? 32 : 0));
  for (int i = 0; i < m.count(); ++i) {
    auto v = odNew<OdDbPolygonMeshVertex>();
    v->setVertexFlags(64);
    v->setPosition(to_od(m[i]));
    ent->appendVertex(v);
  }
  append(t, ent.get());
  finish(t, m, ent.get(), kCurveSteps);
}

void export_polyface_mesh(Export_Target& t, GX_Polyface_Mesh& m) {
  const std::vector<int32_t>& idx = m.face_indexes();
  if (m.count() == 0 || idx.empty()) return not_written(t, m);
  auto ent = odNew<OdDbPolyFaceMesh>();
  ent->setPolylineFlags(64);
  for (int i = 0; i < m.count(); ++i) {
    auto v = odNew<OdDbPolyFaceMeshVertex>();
    // A position vertex carries both flags, 192 together, while a face record below carries 128
    // alone; that is how the two are told apart in one vertex sequence.
    v->setVertexFlags(64 | 128);
    v->setPosition(to_od(m[i]));
    ent->appendVertex(v);
  }
  // Each face takes four indexes, passed on unchanged, and a shorter remainder is ignored: ten
  // entries make two faces. The positions are appended first because the faces refer to them by
  // number.
  for (size_t f = 0; f + 4 <= idx.size(); f += 4) {
    auto r = odNew<OdDbFaceRecord>();
    r->setVertexFlags(128);
    for (int k = 0; k < 4; ++k) r->setVertexAt(k, idx[f + size_t(k)]);
    ent->appendVertex(r);
  }
  append(t, ent.get());
  finish(t, m, ent.get(), kCurveSteps);
}

void export_polyline(Export_Target& t, GX_Polyline& p) {
  const GX_Pline_Pos* v = p.pline_pos();
  std::vector<Zy_Pt> pts;
  // A null vertex array counts as having no vertices, whatever the count says.
  for (uint32_t i = 0; v && i < p.count(); ++i) pts.push_back(v[i].pos);
  // A light polyline has one elevation: vertices at several heights keep theirs in a 3-D one,
  // and so do vertices off the ground without an elevation (a flat 3-D polyline as opened).
  if (!pts.empty() && (!flat(pts) || (p.elevation() == 0.0 && pts.front().z != 0.0))) {
    // This branch carries positions and the closed flag only; bulges and widths go with the light
    // polyline below.
    auto ent = polyline_3d(pts, p.closed());
    append(t, ent.get());
    finish(t, p, ent.get(), kCurveSteps);
    return;
  }
  auto ent = odNew<OdDbPolyline>();
  for (uint32_t i = 0; v && i < p.count(); ++i) {
    // Only positive widths are passed as they are; zero or less becomes -1.
    const double sw = v[i].start_width > 0.0 ? v[i].start_width : -1.0;
    const double ew = v[i].end_width > 0.0 ? v[i].end_width : -1.0;
    ent->addVertexAt(i, pt2(v[i].pos), v[i].bulge, sw, ew);
  }
  ent->setClosed(p.closed());
  // The height comes from the polyline's own elevation, not from its vertices: with a non-zero
  // elevation, flat vertices at another height are written at the elevation.
  ent->setElevation(p.elevation());
  append(t, ent.get());
  finish(t, p, ent.get(), kCurveSteps);
}

void export_solid(Export_Target& t, GX_Solid& s) {
  const int n = s.count();
  const Zy_Pt* p = s.points();
  // No line type or line weight is applied to either form, as both are filled areas.
  constexpr unsigned steps = kColor | kXdata | kHyperlink | kLayer;
  // Only four corners fit the solid entity; any other count, a triangle included, becomes a hatch
  // with a solid pattern and one polyline boundary.
  if (n == 4) {
    auto ent = odNew<OdDbSolid>();
    // The kernel's outline order to the formats' "Z" order.
    static constexpr int kOrder[4] = {0, 1, 3, 2};
    // The last two corners trade places: the outline (0,0), (1,0), (1,1), (0,1) is stored as
    // (0,0), (1,0), (0,1), (1,1).
    for (int i = 0; i < 4; ++i) ent->setPointAt(i, to_od(p[kOrder[i]]));
    append(t, ent.get());
    finish(t, s, ent.get(), steps);
    return;
  }
  auto ent = odNew<OdDbHatch>();
  ent->setAssociative(true);
  ent->setPattern(OdDbHatch::kPreDefined, u"SOLID");
  ent->setHatchStyle(OdDbHatch::kNormal);
  std::vector<OdGePoint2d> pts;
  for (int i = 0; i < n; ++i) pts.push_back(pt2(p[i]));
  ent->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline, pts, {});
  append(t, ent.get());
  finish(t, s, ent.get(), steps);
}

void export_face(Export_Target& t, GX_Face& f) {
  const int n = f.count();
  // Must come first, since the corner fill below reads point n - 1.
  if (n == 0) odThrow(eInvalidInput);
  auto ent = odNew<OdDbFace>();
  // Missing corners repeat the last one, as a triangle is stored.
  for (int i = 0; i < 4; ++i) ent->setVertexAt(i, to_od(f.points()[i < n ? i : n - 1]));
  // Only the low four bits are kept, one for each edge.
  ent->setInvisibleEdgeFlags(f.face_flag() & 15);
  append(t, ent.get());
  finish(t, f, ent.get(), kTextSteps);
}

// A circle or arc the file had seen from below is written so again (its centre stays in the
// world; the kit writes it in the extrusion's frame).
bool facing_down(const GX_Drawable& src, OdDbCircle& ent) {
  // The result tells the caller whether the normal was turned, because an arc must then convert
  // its angles as well.
  if (!marked_facing_down(src)) return false;
  ent.setNormal(OdGeVector3d{0, 0, -1});
  return true;
}

double turned_angle(double a) {
  // The remainder keeps the sign of its input, so negative angles are moved up by a full turn: -90
  // degrees becomes 270.
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

}  // namespace

// Returns false only for kinds outside this family, which lets export_one try the next one. The
// static casts rely on each object id belonging to one class; where an id is shared, a dynamic
// cast is used.
bool export_curve_kind(Export_Target& t, GX_Object& obj) {
  switch (obj.object_id()) {
    case gx_id::id_arc: {
      auto& a = static_cast<GX_Arc&>(obj);
      auto ent = odNew<OdDbArc>();
      ent->setCenter(to_od(a.center()));
      ent->setRadius(a.radius());
      // Start and end also trade places: an arc from 0 to 90 degrees is stored as 90 to 180 in the
      // mirrored frame.
      if (facing_down(a, *ent)) {
        // Seen from below the angles run the other way from the mirrored x axis.
        ent->setStartAngle(turned_angle(kPi - a.end_angle()));
        ent->setEndAngle(turned_angle(kPi - a.start_angle()));
      } else {
        ent->setStartAngle(a.start_angle());
        ent->setEndAngle(a.end_angle());
      }
      append(t, ent.get());
      finish(t, a, ent.get(), kCurveSteps);
      return true;
    }
    case gx_id::id_circle: {
      auto& c = static_cast<GX_Circle&>(obj);
      auto ent = odNew<OdDbCircle>();
      ent->setCenter(to_od(c.center()));
      ent->setRadius(c.radius());
      // A circle has no angles to convert, so the result is not needed.
      facing_down(c, *ent);
      append(t, ent.get());
      finish(t, c, ent.get(), kCurveSteps | kFillItems);
      return true;
    }
    case gx_id::id_ellipse:
      export_ellipse(t, static_cast<GX_Ellipse&>(obj), false);
      return true;
    case gx_id::id_ellipse_arc:
      export_ellipse(t, static_cast<GX_Ellipse_Arc&>(obj), true);
      return true;
    case gx_id::id_bspline:
      export_spline(t, static_cast<GX_Bspline&>(obj));
      return true;
    case gx_id::id_line: {
      auto& l = static_cast<GX_Line&>(obj);
      auto ent = odNew<OdDbLine>();
      ent->setStartPoint(to_od(l.start()));
      ent->setEndPoint(to_od(l.end()));
      append(t, ent.get());
      finish(t, l, ent.get(), kCurveSteps);
      return true;
    }
    case gx_id::id_lines:
      // Multilines share the id; only vertex lists are exported.
      if (auto* l = dynamic_cast<GX_Lines*>(&obj)) export_lines(t, *l);
      else not_written(t, obj);
      return true;
    case gx_id::id_polyline:
      export_polyline(t, static_cast<GX_Polyline&>(obj));
      return true;
    case gx_id::id_point: {
      auto& p = static_cast<GX_Point&>(obj);
      auto ent = odNew<OdDbPoint>();
      ent->setPosition(to_od(p.point()));
      append(t, ent.get());
      finish(t, p, ent.get(), kColor | kXdata | kHyperlink | kLayer);
      return true;
    }
    case gx_id::id_solid:
      export_solid(t, static_cast<GX_Solid&>(obj));
      return true;
    case gx_id::id_face:
      export_face(t, static_cast<GX_Face&>(obj));
      return true;
    case gx_id::id_ray:
    case gx_id::id_xline:
      // Both kinds are read as a line through two points; the id decides whether it runs one way
      // or both ways from the start.
      export_unbounded(t, static_cast<GX_Line&>(obj), obj.object_id() == gx_id::id_xline);
      return true;
    case gx_id::id_polygon_mesh:
      export_polygon_mesh(t, static_cast<GX_Polygon_Mesh&>(obj));
      return true;
    case gx_id::id_polyface_mesh:
      export_polyface_mesh(t, static_cast<GX_Polyface_Mesh&>(obj));
      return true;
    case gx_id::id_polygon:
    case gx_id::id_fun_curver: {
      auto& g = static_cast<GX_Geom&>(obj);
      // The outline is taken from the drawn segments, so they are built first if the object has
      // none yet. A polygon is then written closed, the other kind open.
      if (g.segment_set().count() == 0) g.build_draw();
      export_outline(t, g, shown_points(g), obj.object_id() == gx_id::id_polygon);
      return true;
    }
    case gx_id::id_fubian: {
      auto& b = static_cast<GX_Fubian&>(obj);
      // Written from the points of its max_loop alone, as a closed outline.
      export_outline(t, b, b.max_loop().points(), true);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zydwg
