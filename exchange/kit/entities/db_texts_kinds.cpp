// DXF reading and writing of the text kinds: TEXT, ATTDEF, ATTRIB, MTEXT, ARCALIGNEDTEXT and
// RTEXT.

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

// ---- TEXT, ATTDEF and ATTRIB ----

template <class T>
OdDbEntityPtr readText(OdDxfEntityIn& in) {
  OdDbTextPtr e = in.make(odNew<T>());
  auto* def = dynamic_cast<OdDbAttributeDefinition*>(e.get());
  auto* att = dynamic_cast<OdDbAttribute*>(e.get());
  // Decides which group holds the vertical mode, since group 73 means something else in the
  // attribute kinds.
  const bool line = !def && !att;
  e->setTextStyle(in.db()->getTextStyleStandardId());
  OdGeVector3d n = OdGeVector3d::kZAxis();
  // These stay in file coordinates until the loop is over, because the OCS that converts them
  // depends on group 210, which may come later.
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
      // The setters refuse bad numbers by throwing, for example a width factor of 0. Such a group
      // is dropped and the entity keeps its default, while a filer error goes on to the caller.
      if (err.code() == eFilerError) throw;
    }
  }
  e->setNormal(n);
  // Out-of-range codes fall back to left and baseline before the cast, so a 7 in group 72 reads as
  // left-aligned.
  e->setHorizontalMode(static_cast<OdDb::TextHorzMode>(h >= 0 && h <= 5 ? h : 0));
  e->setVerticalMode(static_cast<OdDb::TextVertMode>(v >= 0 && v <= 3 ? v : 0));
  OdGeOcs ocs(n);
  e->setPosition(ocs.toWcs(pos));
  // A record with no group 11 gets its position as the alignment point rather than the origin.
  e->setAlignmentPoint(ocs.toWcs(haveAlign ? align : pos));
  return e;
}

// The groups TEXT, ATTRIB and ATTDEF share, up to the kind's own groups. R12 leaves out the
// subclass marker and the thickness, which its texts do not carry.
void textPart(OdDxfSink& out, const OdDbText* t, const OdString& style, bool r12) {
  if (!r12) {
    out.str8(100, "AcDbText");
    odDxfThickness(out, t->thickness());
  }
  out.pt(10, t->position());
  out.d(40, t->height());
  out.str(1, t->textString());
  // Rotation, width factor and slant go out only when they differ from the class defaults of 0, 1
  // and 0, which is what a reader assumes for a missing group.
  if (t->rotation() != 0) out.d(50, t->rotation() * OdDxfEntityOut::kDeg);
  if (t->widthFactor() != 1) out.d(41, t->widthFactor());
  if (t->oblique() != 0) out.d(51, t->oblique() * OdDxfEntityOut::kDeg);
  out.str(7, style);
  // The bits match the ones readText tests in group 71: 2 for X and 4 for Y, so a text mirrored
  // both ways writes 6.
  const int gen = (t->isMirroredInX() ? 2 : 0) | (t->isMirroredInY() ? 4 : 0);
  if (gen) out.i(71, gen);
  if (t->horizontalMode() != OdDb::kTextLeft) out.i(72, t->horizontalMode());
  if (!t->isDefaultAlignment()) out.pt(11, t->alignmentPoint());
  odDxfNormal(out, t->normal());
}

// The kind's own groups after the shared part.
void textTail(OdDxfSink& out, const OdDbText* t, bool r12, int version) {
  // The attribute classes are tested first because the final branch takes whatever is left as
  // plain text. They put the vertical mode in group 74, and plain text puts it in 73.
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
    // The marker is repeated on purpose: a TEXT record has two sections of this name, and group 73
    // sits in the second.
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
  // One function writes three record types, so the name has to come from the object's actual
  // class.
  const char* type = dynamic_cast<const OdDbAttributeDefinition*>(t) ? "ATTDEF"
                     : dynamic_cast<const OdDbAttribute*>(t)        ? "ATTRIB"
                                                                    : "TEXT";
  o.common(t, type);
  textPart(o.sink(), t, o.name(t->textStyle(), u"STANDARD"), true);
  textTail(o.sink(), t, true, OdDb::vAC16);
  o.xdata(t);
}

// ---- MTEXT ----

OdDbEntityPtr readMText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMText>());
  // The pieces are gathered as raw file text and decoded once after the loop, so a character or
  // escape split between two groups is decoded whole.
  std::string chunks;
  bool haveDir = false, haveRot = false;
  double rot = 0, aw = 0, ah = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    try {
      switch (r.code) {
        case 10: e->setLocation(in.point(i)); break;
        case 40: e->setTextHeight(r.asDouble()); break;
        case 41: e->setWidth(r.asDouble()); break;
        case 46: e->setHeight(r.asDouble()); break;
        case 42: aw = r.asDouble(); break;
        case 43: ah = r.asDouble(); break;
        case 71: e->setAttachment(r.asInt32()); break;
        case 72: e->setFlowDirection(r.asInt32()); break;
        // Long contents come in 250-byte pieces (code 3) before the last one (code 1).
        case 3: chunks.append(r.text); break;
        case 1: chunks.append(r.text); break;
        case 7: e->setTextStyle(in.styleByName(r.text)); break;
        case 210: e->setNormal(in.normal(i)); break;
        case 11: e->setDirection(in.vec(i)), haveDir = true; break;
        // Only noted here: whether it counts depends on group 11, and turning it into a direction
        // needs the final normal, and both may come later in the record.
        case 50: rot = r.asDouble(), haveRot = true; break;
        case 73: e->setLineSpacingStyle(r.asInt() == 2 ? OdDb::kExactly : OdDb::kAtLeast); break;
        // A factor outside 0.25 to 4 is refused by the setter and caught below, which leaves the
        // default spacing.
        case 44: e->setLineSpacingFactor(r.asDouble()); break;
      }
    } catch (const OdError& err) {
      if (err.code() == eFilerError) throw;  // other refusals keep the default
    }
  });
  // Sizes missing from the record go in as 0, and actualWidth and actualHeight estimate when they
  // have no positive stored size.
  e->setActualSize(aw, ah);
  // The direction wins over the rotation when both are present. The reference calls this
  // angle radians, but writers in use (and the programs reading their files) give degrees,
  // so degrees it is.
  if (haveRot && !haveDir) e->setRotation(rot * in.kDeg);
  e->setContents(in.text(chunks));
  // Tested after the loop, so the database's standard style fills in both for a missing group 7
  // and for a name that gave no style.
  if (e->textStyle().isNull()) e->setTextStyle(in.db()->getTextStyleStandardId());
  return e;
}

void writeMText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto m = static_cast<const OdDbMText*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbMText");
  out.pt(10, m->location());
  out.d(40, m->textHeight());
  out.d(41, m->width());
  out.i(71, m->attachment());
  // A flow direction of 0 is written as 1.
  out.i(72, m->flowDirection() ? m->flowDirection() : 1);
  // Long contents go in 250-character pieces, all but the last as group 3; a piece never
  // ends inside a surrogate pair.
  const OdString& s = m->contents();
  size_t start = 0;
  // 600 characters go out as 250, 250 and a final 100. Exactly 250 skip the loop and go whole into
  // group 1, and empty contents still write an empty group 1.
  while (s.size() - start > 250) {
    size_t len = 250;
    // When the 250th unit is the first half of a pair, the piece stops at 249 and the pair starts
    // the next one.
    if (s[start + len - 1] >= 0xD800 && s[start + len - 1] < 0xDC00) --len;
    out.str(3, std::u16string_view(s).substr(start, len));
    start += len;
  }
  out.str(1, std::u16string_view(s).substr(start));
  out.str(7, odDxfRecordName(m->textStyle(), u"Standard"));
  odDxfNormal(out, m->normal());
  // Since the direction is written and no rotation, the degrees-or-radians question that readMText
  // settles does not arise for these records.
  odDxfVector(out, 11, m->direction());
  out.i(73, m->lineSpacingStyle());
  out.d(44, m->lineSpacingFactor());
}

// One text per line, placed down the column at the usual line distance.
void r12MText(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto m = static_cast<const OdDbMText*>(ent);
  OdDxfSink& out = o.sink();
  // TEXT records cannot hold paragraph format codes, so the plain form is used, where paragraph
  // breaks are newlines.
  const OdString all = m->text();
  const OdGeVector3d dir = m->direction();
  const OdGeVector3d n = m->normal();
  // The order of the product matters: for direction X and normal Z it gives -Y, which is down the
  // column.
  const OdGeVector3d down = odCross(dir, n);
  // Height 3 with factor 1 gives a step of 5, the same 5/3 ratio that actualHeight uses.
  const double step = m->textHeight() * m->lineSpacingFactor() * 5.0 / 3.0;
  const int col = (m->attachment() - 1) % 3, row = (m->attachment() - 1) / 3;
  size_t start = 0, line = 0;
  // The test includes the end position, so empty contents still produce one record. After the last
  // line start becomes size + 1, which ends the loop.
  while (start <= all.size()) {
    size_t stop = all.find(u'\n', start);
    if (stop == OdString::npos) stop = all.size();
    o.common(m, "TEXT");
    const OdGePoint3d at = m->location() + down * (step * double(line));
    out.pt(10, at);
    out.d(40, m->textHeight());
    out.str(1, std::u16string_view(all).substr(start, stop - start));
    if (double r = m->rotation(); r != 0) out.d(50, r * o.kDeg);
    out.str(7, o.name(m->textStyle(), u"STANDARD"));
    // Columns 0, 1 and 2 equal the codes for left, center and right, so the number goes out as it
    // is, and left is omitted as the default.
    if (col) out.i(72, col);
    // The alignment point is needed for each line, because the vertical mode below is 1 to 3 and
    // so not the baseline default.
    out.pt(11, at);
    o.normal(n);
    // Rows count down from the top while the vertical codes count up: row 0 gives 3 for top, row 1
    // gives 2 for middle and row 2 gives 1 for bottom.
    out.i(73, 3 - row);
    o.xdata(m);
    start = stop + 1;
    ++line;
  }
}

// ---- ARCALIGNEDTEXT ----

OdDbEntityPtr readArcText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbArcAlignedText>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    try {
      switch (r.code) {
        case 1: e->setTextString(in.text(r)); break;
        case 7: e->setTextStyle(in.styleByName(r.text)); break;
        case 10: e->setCenter(in.point(i)); break;
        case 40: e->setRadius(r.asDouble()); break;
        case 41: e->setXScale(r.asDouble()); break;
        case 42: e->setTextSize(r.asDouble()); break;
        case 43: e->setCharSpacing(r.asDouble()); break;
        case 44: e->setOffsetFromArc(r.asDouble()); break;
        case 45: e->setRightOffset(r.asDouble()); break;
        case 46: e->setLeftOffset(r.asDouble()); break;
        // Both angles are taken without conversion, as writeArcText puts them out in radians;
        // readText, by contrast, converts from degrees.
        case 50: e->setStartAngle(r.asDouble()); break;
        case 51: e->setEndAngle(r.asDouble()); break;
        case 70: e->setReversedCharOrder(r.asInt() != 0); break;
        case 71: e->setTextDirection(r.asInt32()); break;
        case 72: e->setAlignment(r.asInt32()); break;
        case 73: e->setTextPosition(r.asInt32()); break;
        case 210: e->setNormal(in.normal(i)); break;
        case 330:
          // The arc may come later in the file than this text, so the link waits until its handle
          // can be resolved. The lambda holds its own copy of e, as the local is gone by then, and
          // takes the id only if it opens as an arc.
          in.later(r.asHandle(), [e](const OdDbObjectId& id) {
            if (odOpen<OdDbArc>(id)) e->setArcId(id);
          });
          break;
      }
    } catch (const OdError& err) {
      if (err.code() == eFilerError) throw;
    }
  });
  return e;
}

void writeArcText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto at = static_cast<const OdDbArcAlignedText*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbArcAlignedText");
  out.str(1, at->textString());
  out.str(7, odDxfRecordName(at->textStyle(), u"Standard"));
  out.pt(10, at->center());
  out.d(40, at->radius());
  out.d(41, at->xScale());
  out.d(42, at->textSize());
  out.d(43, at->charSpacing());
  out.d(44, at->offsetFromArc());
  out.d(45, at->rightOffset());
  out.d(46, at->leftOffset());
  // This record keeps its angles in radians.
  out.d(50, at->startAngle());
  out.d(51, at->endAngle());
  out.i(70, at->isReversedCharOrder() ? 1 : 0);
  out.i(71, at->textDirection());
  out.i(72, at->alignment());
  out.i(73, at->textPosition());
  odDxfNormal(out, at->normal());
  // An unset or erased arc is left out, so the record does not point at an object that is no
  // longer there.
  if (!at->arcId().isNull() && !at->arcId().isErased()) out.handle(330, at->arcId().getHandle());
}

// ---- RTEXT ----

OdDbEntityPtr readRText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbRText>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: e->setPoint(in.point(i)); break;
      case 210: e->setNormal(in.normal(i)); break;
      // The angle is stored unconverted and writeRText puts it out the same way.
      case 50: e->setRotation(r.asDouble()); break;
      case 40: e->setHeight(r.asDouble()); break;
      case 7: e->setTextStyle(in.styleByName(r.text)); break;
      case 70: e->setFlags(r.asInt32()); break;
      case 1: e->setContents(in.text(r)); break;
    }
  });
  return e;
}

void writeRText(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto rt = static_cast<const OdDbRText*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "RText");
  out.pt(10, rt->point());
  odDxfNormal(out, rt->normal());
  out.d(50, rt->rotation());
  out.d(40, rt->height());
  out.str(7, odDxfRecordName(rt->textStyle(), u"Standard"));
  out.i(70, rt->flags());
  out.str(1, rt->contents());
}

// The rows are positional, so they depend on the member order of OdDbEntityKind, and the nullptr
// and false entries are there to reach the later members. ARCALIGNEDTEXT and RTEXT have type 0
// instead of a dwgtype constant and no R12 writer. The class in a row must suit its writer, which
// casts without a check.
const OdDbEntityKind kKinds[] = {
    {"TEXT", dwgtype::kText, OdDbText::desc, readText<OdDbText>, writeText, r12Text},
    {"ATTDEF", dwgtype::kAttdef, OdDbAttributeDefinition::desc, readText<OdDbAttributeDefinition>, writeText,
     r12Text},
    {"ATTRIB", dwgtype::kAttrib, OdDbAttribute::desc, readText<OdDbAttribute>, writeText, r12Text, nullptr, true},
    {"MTEXT", dwgtype::kMtext, OdDbMText::desc, readMText, writeMText, r12MText},
    {"ARCALIGNEDTEXT", 0, OdDbArcAlignedText::desc, readArcText, writeArcText, nullptr, nullptr,
     false, true},
    {"RTEXT", 0, OdDbRText::desc, readRText, writeRText, nullptr, nullptr, false, true},
};

}  // namespace

// The span views a static array, so it stays valid after the call and the caller owns nothing.
std::span<const OdDbEntityKind> odDbTextKinds() { return kKinds; }
