// TEXT, ATTDEF and ATTRIB: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_text.h"

#include <algorithm>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

// Keeps single-line text consistent between memory, where points are in world coordinates, and
// files, where they are in the text's OCS. The two attribute classes derive from the line text, so
// shared routines handle the common fields and dynamic casts pick out what each kind adds. The DWG
// routines make the same calls for reading and writing, so the order of those calls is the record
// layout. The table at the end ties the classes to their readers and writers, and odDbTextKinds
// hands it out.
ODRX_DEFINE_MEMBERS(OdDbText, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbAttributeDefinition, OdDbText)
ODRX_DEFINE_MEMBERS(OdDbAttribute, OdDbText)

OdGeExtents3d odTextBox(const OdGePoint3d& origin, const OdGeVector3d& normal, double rotation,
                        double height, double widthFactor, size_t chars, double lines,
                        double lineSpacing) {
  // A box from the baseline origin: `chars` cells right, one cap height up and the further
  // lines below it.
  OdGeOcs ocs(normal);
  const double w = kOdTextCharWidth * height * std::fabs(widthFactor) * double(chars);
  // A single line gives no drop. Three lines at height 3 and spacing 1 reach 2 * 3 * 5 / 3 = 10
  // below the baseline.
  const double up = height, down = (lines - 1) * height * 5.0 / 3.0 * lineSpacing;
  const double c = std::cos(rotation), s = std::sin(rotation);
  OdGeExtents3d ext;
  for (double dx : {0.0, w})
    for (double dy : {-down, up})
      ext.addPoint(ocs.toWcs({origin.x + dx * c - dy * s, origin.y + dx * s + dy * c, origin.z}));
  return ext;
}

// ---- Text ----

void OdDbText::setHeight(double h) {
  // Written as !(h > 0) so that NaN, which fails the comparison, is refused along with zero and
  // negatives; isfinite then stops infinity. The throw comes before the assignment, so the old
  // height stays.
  if (!(h > 0) || !std::isfinite(h)) odThrow(eInvalidInput);
  height_ = h;
}

void OdDbText::setWidthFactor(double w) {
  if (!(w > 0) || !std::isfinite(w)) odThrow(eInvalidInput);
  width_ = w;
}

int OdDbText::getGeomExtents(OdGeExtents3d& ext) const {
  // Aligned texts are placed by their alignment point; a left-aligned one by its position.
  OdGeOcs ocs(normal());
  ext = odTextBox(ocs.toOcs(pos_), normal(), rotation_, height_, width_,
                  std::max<size_t>(text_.size(), 1));
  // Width factor 0 makes this second box a bare stroke one height tall at the alignment point, so
  // the extents reach that point without adding an estimated width there.
  if (!isDefaultAlignment()) ext.addExt(odTextBox(ocs.toOcs(align_), normal(), rotation_, height_, 0, 1));
  return eOk;
}

namespace {

OdGePoint3d at(const OdGePoint2d& p, double z) { return {p.x, p.y, z}; }

// The leading fields the text kinds share. From 2000 a flag byte leaves out the values that
// equal their defaults.
void textFields(DwgArchive& ar, OdDbText& e) {
  // The locals start from the entity's values, which is what gets written. On reading they are
  // overwritten, and the entity is touched only after the fields have come through.
  double elevation = 0, thickness = e.thickness(), oblique = e.oblique(), rotation = e.rotation(),
         height = e.height(), width = e.widthFactor();
  OdGePoint2d ins, align;
  OdGeVector3d normal = e.normal();
  OdString value;
  int gen = 0, h = 0, v = 0;
  const bool writing = !ar.isReading();
  if (writing) {
    OdGeOcs ocs(normal);
    const OdGePoint3d p = ocs.toOcs(e.position());
    // A default-aligned text writes its position as the alignment point too, so a stale align_
    // does not get into the file; in the flagged form the two then compare equal and bit 0x02
    // drops the second.
    const OdGePoint3d a = e.isDefaultAlignment() ? p : ocs.toOcs(e.alignmentPoint());
    ins = {p.x, p.y};
    align = {a.x, a.y};
    elevation = p.z;
    value = e.textString();
    gen = (e.isMirroredInX() ? 2 : 0) | (e.isMirroredInY() ? 4 : 0);
    h = e.horizontalMode();
    v = e.verticalMode();
  }
  if (!ar.r2000()) {
    ar.bd(elevation);
    ar.rd2(ins);
    ar.rd2(align);
    ar.bd3(normal);
    ar.bd(thickness);
    ar.bd(oblique);
    ar.bd(rotation);
    ar.bd(height);
    ar.bd(width);
    ar.text(value);
    ar.bs(gen);
    ar.bs(h);
    ar.bs(v);
  } else {
    // Each flag leaves out a value that equals its default.
    int flags = !writing ? 0
                         : (elevation == 0 ? 0x01 : 0) | (align == ins ? 0x02 : 0) |
                               (oblique == 0 ? 0x04 : 0) | (rotation == 0 ? 0x08 : 0) |
                               (width == 1 ? 0x10 : 0) | (gen == 0 ? 0x20 : 0) |
                               (h == 0 ? 0x40 : 0) | (v == 0 ? 0x80 : 0);
    // The flags go first because a reader needs them to know which fields follow. Left-aligned
    // baseline text at elevation 0 with no slant, rotation, mirroring or stretch gives 0xFF, which
    // leaves insertion point, normal, thickness, height and string.
    ar.rc(flags);
    if (!(flags & 0x01)) ar.rd(elevation);
    ar.rd2(ins);
    // Has to follow the read of ins: a set bit 0x02 means the same point, and otherwise dd2 takes
    // ins as its base value.
    if (!writing) align = ins;
    if (!(flags & 0x02)) ar.dd2(align, ins);
    ar.be(normal);
    ar.bt(thickness);
    // These locals still hold the entity's present values, so they are reset to the defaults a set
    // bit stands for. elevation, gen, h and v already start at 0.
    if (!writing) oblique = 0, rotation = 0, width = 1;
    if (!(flags & 0x04)) ar.rd(oblique);
    if (!(flags & 0x08)) ar.rd(rotation);
    ar.rd(height);
    if (!(flags & 0x10)) ar.rd(width);
    ar.text(value);
    if (!(flags & 0x20)) ar.bs(gen);
    if (!(flags & 0x40)) ar.bs(h);
    if (!(flags & 0x80)) ar.bs(v);
  }
  // Writing ends here, and a failed read leaves before the first setter, so half-read values do
  // not reach the entity.
  if (!ar.isReading() || ar.failed()) return;
  normal = odDwgFileNormal(normal);
  e.setNormal(normal);
  e.setThickness(thickness);
  e.setOblique(oblique);
  e.setRotation(rotation);
  // Zero or negative sizes are damage; the kit's defaults stay.
  if (height > 0) e.setHeight(height);
  if (width > 0) e.setWidthFactor(width);
  e.setTextString(value);
  e.mirrorInX(gen & 2);
  e.mirrorInY(gen & 4);
  // A mode outside the enum, such as 9, becomes left, and below it the baseline, so the casts
  // yield only declared enumerators.
  e.setHorizontalMode(static_cast<OdDb::TextHorzMode>(h >= 0 && h <= 5 ? h : 0));
  e.setVerticalMode(static_cast<OdDb::TextVertMode>(v >= 0 && v <= 3 ? v : 0));
  OdGeOcs ocs(normal);
  e.setPosition(ocs.toWcs(at(ins, elevation)));
  e.setAlignmentPoint(ocs.toWcs(at(align, elevation)));
}

// Passes the fields that follow the text fields in both attribute kinds. Apart from tag and flags
// the values live in locals: reading consumes them to keep the stream in step, and writing puts
// out the constants they start with. Leaving one out would shift the fields after it.
void attributeTail(DwgArchive& ar, OdString& tag, int& flags) {
  if (ar.version() >= OdDb::vAC29) {
    int classVersion = 0;
    ar.rc(classVersion);
  }
  if (ar.r2018()) {
    // 1 a single line; multi-line attributes embed a paragraph text the kit does not read,
    // so such a record is given up rather than misread.
    int lines = 1;
    ar.rc(lines);
    if (lines > 1 && ar.isReading()) ar.data().fail();
  }
  int fieldLength = 0;
  ar.text(tag);
  ar.bs(fieldLength);
  ar.rc(flags);
  if (ar.r2007()) {
    bool lock = false;
    ar.b(lock);
  }
  if (ar.r2010()) {
    int keepDuplicates = 0;
    ar.rc(keepDuplicates);
  }
}

}  // namespace

// The style id comes last; a null one leaves the entity's present style in place.
void dwgFields(DwgArchive& ar, OdDbText& e) {
  textFields(ar, e);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (ar.isReading() && !style.isNull()) e.setTextStyle(style);
}

void dwgFields(DwgArchive& ar, OdDbAttribute& e) {
  textFields(ar, e);
  OdString tag = e.tag();
  int flags = e.attributeFlags();
  attributeTail(ar, tag, flags);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (!ar.isReading()) return;
  e.setTag(tag);
  e.setAttributeFlags(flags);
  if (!style.isNull()) e.setTextStyle(style);
}

void dwgFields(DwgArchive& ar, OdDbAttributeDefinition& e) {
  textFields(ar, e);
  OdString tag = e.tag(), prompt = e.prompt();
  int flags = e.attributeFlags();
  attributeTail(ar, tag, flags);
  // The definition has a second version byte of its own, after the one in attributeTail. Both must
  // be passed before the prompt, or it would be read from the wrong place.
  if (ar.version() >= OdDb::vAC29) {
    int classVersion = 0;
    ar.rc(classVersion);
  }
  ar.text(prompt);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (!ar.isReading()) return;
  e.setTag(tag);
  e.setPrompt(prompt);
  e.setAttributeFlags(flags);
  if (!style.isNull()) e.setTextStyle(style);
}

namespace {

// One reader serves the three classes: the casts below show which one T is, and groups that belong
// to another kind are passed over. Points are kept raw until the loop ends, since the normal in
// group 210 may come after groups 10 and 11 and the OCS needs it.
template <class T>
OdDbEntityPtr readText(OdDxfEntityIn& in) {
  OdDbTextPtr e = in.make(odNew<T>());
  auto* def = dynamic_cast<OdDbAttributeDefinition*>(e.get());
  auto* att = dynamic_cast<OdDbAttribute*>(e.get());
  const bool line = !def && !att;
  // Set before the loop so that a record without group 7, or with one that raises a tolerated
  // error, still gets a style.
  e->setTextStyle(in.db()->getTextStyleStandardId());
  OdGeVector3d n = OdGeVector3d::kZAxis();
  OdGePoint3d pos, align;
  bool haveAlign = false;
  int h = 0, v = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    if (r.code == 101) break;  // an embedded multi-line text follows; the line text is ours
    try {
      switch (r.code) {
        case 1: e->setTextString(in.text(r)); break;
        case 2: if (def) def->setTag(in.text(r)); else if (att) att->setTag(in.text(r)); break;
        case 3: if (def) def->setPrompt(in.text(r)); break;
        case 7: e->setTextStyle(in.styleByName(r.text)); break;
        case 10: pos = in.point(i); break;
        case 11: align = in.point(i), haveAlign = true; break;
        case 39: e->setThickness(r.asDouble()); break;
        case 40: e->setHeight(r.asDouble()); break;
        case 41: e->setWidthFactor(r.asDouble()); break;
        case 50: e->setRotation(r.asDouble() * in.kDeg); break;
        case 51: e->setOblique(r.asDouble() * in.kDeg); break;
        case 70:
          if (def) def->setAttributeFlags(r.asInt32());
          if (att) att->setAttributeFlags(r.asInt32());
          break;
        case 71: {
          const int f = r.asInt32();
          e->mirrorInX(f & 2), e->mirrorInY(f & 4);
          break;
        }
        case 72: h = r.asInt32(); break;
        // Line text keeps its vertical mode in 73; attributes use 74 (73 is a field length).
        case 73: if (line) v = r.asInt32(); break;
        case 74: if (!line) v = r.asInt32(); break;
        case 210: n = in.normal(i); break;
      }
    } catch (const OdError& err) {
      // A refused value, such as a height of 0, keeps the default and the remaining groups are
      // still read; a filer error ends the entity.
      if (err.code() == eFilerError) throw;
    }
  }
  e->setNormal(n);
  e->setHorizontalMode(static_cast<OdDb::TextHorzMode>(h >= 0 && h <= 5 ? h : 0));
  e->setVerticalMode(static_cast<OdDb::TextVertMode>(v >= 0 && v <= 3 ? v : 0));
  OdGeOcs ocs(n);
  e->setPosition(ocs.toWcs(pos));
  // Without group 11 the alignment point falls back to the position, which matches textPart
  // leaving that group out for default alignment.
  e->setAlignmentPoint(ocs.toWcs(haveAlign ? align : pos));
  return e;
}

// The groups TEXT, ATTRIB and ATTDEF share, up to the kind's own groups. R12 leaves out the
// subclass marker and the thickness, which its texts do not carry. The points are in the
// text's OCS, as the readers take them.
void textPart(OdDxfSink& out, const OdDbText* t, const OdString& style, bool r12) {
  if (!r12) {
    out.str8(100, "AcDbText");
    odDxfThickness(out, t->thickness());
  }
  const OdGeOcs ocs(t->normal());
  out.pt(10, ocs.toOcs(t->position()));
  out.d(40, t->height());
  out.str(1, t->textString());
  if (t->rotation() != 0) out.d(50, t->rotation() * OdDxfEntityOut::kDeg);
  if (t->widthFactor() != 1) out.d(41, t->widthFactor());
  if (t->oblique() != 0) out.d(51, t->oblique() * OdDxfEntityOut::kDeg);
  out.str(7, style);
  const int gen = (t->isMirroredInX() ? 2 : 0) | (t->isMirroredInY() ? 4 : 0);
  if (gen) out.i(71, gen);
  if (t->horizontalMode() != OdDb::kTextLeft) out.i(72, t->horizontalMode());
  if (!t->isDefaultAlignment()) out.pt(11, ocs.toOcs(t->alignmentPoint()));
  odDxfNormal(out, t->normal());
}

// The kind's own groups after the shared part.
void textTail(OdDxfSink& out, const OdDbText* t, bool r12, int version) {
  // Plain text has to be the last branch, because both attribute classes are OdDbText as well.
  if (auto ad = dynamic_cast<const OdDbAttributeDefinition*>(t)) {
    if (!r12) out.str8(100, "AcDbAttributeDefinition");
    if (version >= OdDb::vAC27) out.i(280, 0);
    out.str(3, ad->prompt());
    out.str(2, ad->tag());
    out.i(70, ad->attributeFlags());
    if (ad->verticalMode() != OdDb::kTextBase) out.i(74, ad->verticalMode());
  } else if (auto at = dynamic_cast<const OdDbAttribute*>(t)) {
    if (!r12) out.str8(100, "AcDbAttribute");
    if (version >= OdDb::vAC27) out.i(280, 0);
    out.str(2, at->tag());
    out.i(70, at->attributeFlags());
    if (at->verticalMode() != OdDb::kTextBase) out.i(74, at->verticalMode());
  } else {
    // TEXT carries the same marker twice: textPart opened the first section, and the vertical mode
    // belongs to the second.
    if (!r12) out.str8(100, "AcDbText");
    if (t->verticalMode() != OdDb::kTextBase) out.i(73, t->verticalMode());
  }
}

void writeText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto t = static_cast<const OdDbText*>(ent);
  textPart(o.out, t, odDxfRecordName(t->textStyle(), u"Standard"), false);
  textTail(o.out, t, false, o.version);
}

void r12Text(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto t = static_cast<const OdDbText*>(ent);
  const char* type = dynamic_cast<const OdDbAttributeDefinition*>(t) ? "ATTDEF"
                     : dynamic_cast<const OdDbAttribute*>(t)        ? "ATTRIB"
                                                                    : "TEXT";
  o.common(t, type);
  textPart(o.sink(), t, o.name(t->textStyle(), u"STANDARD"), true);
  // vAC16 lies below the version at which textTail adds group 280, so R12 records go without it.
  textTail(o.sink(), t, true, OdDb::vAC16);
  o.xdata(t);
}

// Name, desc and template argument in a row must mean the same class, because the writers cast
// down without a check. ATTRIB alone sets followerOnly: attributes come after the INSERT that owns
// them.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "TEXT", .dwgType = dwgtype::kText, .desc = OdDbText::desc, .dxfRead = readText<OdDbText>,
     .dxfWrite = writeText, .r12Write = r12Text, .dwgFields = odDwgFieldsOf<OdDbText>},
    {.dxfName = "ATTDEF", .dwgType = dwgtype::kAttdef, .desc = OdDbAttributeDefinition::desc,
     .dxfRead = readText<OdDbAttributeDefinition>, .dxfWrite = writeText, .r12Write = r12Text,
     .dwgFields = odDwgFieldsOf<OdDbAttributeDefinition>},
    {.dxfName = "ATTRIB", .dwgType = dwgtype::kAttrib, .desc = OdDbAttribute::desc,
     .dxfRead = readText<OdDbAttribute>, .dxfWrite = writeText, .r12Write = r12Text, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDbAttribute>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbTextKinds() { return kKinds; }
