// MTEXT: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_mtext.h"

#include <algorithm>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

// Keeps multi-line text as one string with format codes and carries it between the entity, DXF,
// DWG and plain R12 TEXT lines. The position is a point, a normal and a world direction; rotation
// is not stored but worked out from the last two, so an angle must be set after the normal. One
// scanner strips the format codes for the plain text and for both size estimates, which apply only
// where the file gave no size. The readers pass values through the checking setters, so a refused
// value leaves a default in place.
ODRX_DEFINE_MEMBERS(OdDbMText, OdDbEntity)

OdGeVector3d OdDbMText::direction() const {
  // The stored direction projected into the text's plane.
  OdGeVector3d n = normal_;
  // Takes away the part along the normal, which setNormal keeps at unit length: with normal
  // (0,0,1), a stored (3,0,4) becomes (3,0,0) and is returned as (1,0,0).
  OdGeVector3d d = dir_ + n * -odDot(dir_, n);
  // A stored direction that is zero or parallel to the normal leaves nothing to normalize, so the
  // OCS x axis stands in and rotation() gives 0.
  if (odLength(d) < 1e-12) return OdGeOcs(n).x;
  return odNormalized(d);
}

double OdDbMText::rotation() const {
  OdGeOcs ocs(normal_);
  OdGeVector3d d = direction();
  // Using both axis components keeps the quadrant; the angle is in radians from -pi to pi.
  return std::atan2(odDot(d, ocs.y), odDot(d, ocs.x));
}

// Takes radians and stores only the resulting world vector. A later setNormal does not turn that
// vector; direction() projects it into the new plane instead.
void OdDbMText::setRotation(double a) {
  OdGeOcs ocs(normal_);
  dir_ = ocs.x * std::cos(a) + ocs.y * std::sin(a);
}

void OdDbMText::setTextHeight(double h) {
  // Written as a negated test so that NaN is refused too. The size estimates divide by this
  // height, so it must stay above zero.
  if (!(h > 0) || !std::isfinite(h)) odThrow(eInvalidInput);
  height_ = h;
}

void OdDbMText::setAttachment(int a) {
  // The range is checked before the cast because the column and row are computed as (a-1)%3 and
  // (a-1)/3.
  if (a < 1 || a > 9) odThrow(eInvalidInput);
  attach_ = static_cast<AttachmentPoint>(a);
}

void OdDbMText::setLineSpacingFactor(double f) {
  // The small tolerance accepts limits that were rounded on their way through a file; the value is
  // stored as given, not clamped.
  if (!(f >= 0.25 - 1e-9 && f <= 4 + 1e-9)) odThrow(eInvalidInput);
  spacing_ = f;
}

namespace {

// Hands `put` the characters of the contents without format codes, paragraphs as '\n': the
// sizes count them without making the string.
template <class Put>
void each_plain_char(const OdString& s, Put&& put) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t ch = s[i];
    // Bare braces only group formatting. Escaped ones are taken with their backslash further down
    // and so reach the output.
    if (ch == u'{' || ch == u'}') continue;
    // A backslash at the very end has no code after it and counts as an ordinary character.
    if (ch != u'\\' || i + 1 >= s.size()) {
      put(ch);
      continue;
    }
    char16_t code = s[++i];
    switch (code) {
      case u'P': put(u'\n'); break;
      case u'~': put(u' '); break;
      case u'\\': case u'{': case u'}': put(code); break;
      case u'L': case u'l': case u'O': case u'o': case u'K': case u'k': break;
      case u'S': {
        // Stacked text "\Sa^b;" reads as "a/b".
        size_t end = s.find(u';', i + 1);
        // Without a closing ';' the stack runs to the end of the contents; i then lies at the end
        // and the loop stops.
        if (end == OdString::npos) end = s.size();
        for (size_t k = i + 1; k < end; ++k) put((s[k] == u'^' || s[k] == u'#') ? u'/' : s[k]);
        i = end;
        break;
      }
      default: {
        // Codes with an argument run to the next ';'.
        size_t end = s.find(u';', i + 1);
        // "\fArial;Hi" gives "Hi": i stops on the ';' and the loop steps past it. With no ';' the
        // rest of the contents is dropped.
        i = end == OdString::npos ? s.size() : end;
      }
    }
  }
}

}  // namespace

OdString OdDbMText::text() const {
  OdString out;
  each_plain_char(contents_, [&](char16_t c) { out += c; });
  return out;
}

double OdDbMText::actualWidth() const {
  if (actualW_ > 0) return actualW_;
  size_t longest = 0, cur = 0;
  each_plain_char(contents_, [&](char16_t c) {
    if (c == u'\n') longest = std::max(longest, cur), cur = 0;
    else ++cur;
  });
  // The last paragraph has no '\n' after it, so it is compared here.
  longest = std::max(longest, cur);
  double w = kOdTextCharWidth * height_ * double(longest);
  // The estimate takes paragraphs unwrapped, so a reference width caps it.
  return width_ > 0 ? std::min(w, width_) : w;
}

double OdDbMText::actualHeight() const {
  if (actualH_ > 0) return actualH_;
  size_t lines = 0, cur = 0;
  if (width_ > 0) {
    // Wrapped lines: each paragraph takes as many lines as its width needs.
    const double perLine = std::max(1.0, width_ / (kOdTextCharWidth * height_));
    // An empty paragraph still takes one line. With 10 characters to a line, 25 characters take 3.
    auto flush = [&] { lines += std::max<size_t>(1, size_t(std::ceil(double(cur) / perLine))); };
    each_plain_char(contents_, [&](char16_t c) {
      if (c == u'\n') flush(), cur = 0;
      else ++cur;
    });
    flush();
  } else {
    lines = 1;
    each_plain_char(contents_, [&](char16_t c) { lines += c == u'\n'; });
  }
  // The first line takes the text height and each further one 5/3 of it times the factor: 3 lines
  // of height 0.2 at factor 1 give about 0.867.
  return height_ * (1 + (double(lines) - 1) * 5.0 / 3.0 * spacing_);
}

int OdDbMText::getGeomExtents(OdGeExtents3d& ext) const {
  const double w = actualWidth(), h = actualHeight();
  const int col = (attach_ - 1) % 3, row = (attach_ - 1) / 3;
  // Offsets of the box from the insertion point, by attachment. Middle right (6) has column 2 and
  // row 1, so left is -w and top is h/2.
  const double left = -w * col / 2.0, top = h * row / 2.0;
  OdGeVector3d xd = direction(), yd = odCross(normal_, xd);
  ext = {};
  // All four corners are added because a turned text can have its extremes at any of them.
  for (double dx : {left, left + w})
    for (double dy : {top - h, top}) ext.addPoint(loc_ + xd * dx + yd * dy);
  return eOk;
}

// Serves both directions: the locals start with the entity's values, the archive writes or
// overwrites them in the format's order, and only a read goes on to the setters. Moving a call
// shifts every field after it.
void dwgFields(DwgArchive& ar, OdDbMText& e) {
  OdGePoint3d ins = e.location();
  OdGeVector3d n = e.normal(), dir = e.direction();
  double width = e.width(), height = e.height(), textHeight = e.textHeight(),
         extH = e.actualHeight(), extW = e.actualWidth(), spacing = e.lineSpacingFactor();
  int attach = e.attachment(), flow = e.flowDirection(),
      spacingStyle = e.lineSpacingStyle() == OdDb::kExactly ? 2 : 1;
  OdString contents = e.contents();
  ar.bd3(ins);
  ar.bd3(n);
  ar.bd3(dir);
  ar.bd(width);
  if (ar.r2007()) ar.bd(height);
  ar.bd(textHeight);
  ar.bs(attach);
  ar.bs(flow);
  ar.bd(extH);
  ar.bd(extW);
  ar.text(contents);
  if (ar.r2000()) {
    bool unknown = false;
    ar.bs(spacingStyle);
    ar.bd(spacing);
    ar.b(unknown);
  }
  if (ar.r2004()) {
    // Stays 0 when writing, so the block below runs only on reading, where its values are consumed
    // to reach the style and then dropped.
    int fill = 0;
    ar.bl(fill);
    if (fill & 1) {
      int scale = 0, transparency = 0;
      DwgColor c;
      ar.bl(scale);
      ar.color(c);
      ar.bl(transparency);
    }
  }
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  // A failed read stops here, before any of these fields reaches the entity.
  if (!ar.isReading() || ar.failed()) return;
  e.setLocation(ins);
  e.setNormal(odDwgFileNormal(n));
  if (odLength(dir) > 1e-12) e.setDirection(dir);
  e.setWidth(width);
  e.setHeight(height);
  try {
    // Zero is skipped rather than passed on, since the exception would end the block before the
    // attachment is set.
    if (textHeight > 0) e.setTextHeight(textHeight);
    e.setAttachment(attach);
    if (spacing > 0) e.setLineSpacingFactor(spacing);
  } catch (const OdError&) {
    // A value the kit refuses keeps its default.
  }
  e.setFlowDirection(flow);
  e.setLineSpacingStyle(spacingStyle == 2 ? OdDb::kExactly : OdDb::kAtLeast);
  // The record holds height before width, but this setter takes the width first.
  e.setActualSize(extW, extH);
  e.setContents(contents);
  if (!style.isNull()) e.setTextStyle(style);
}

namespace {

OdDbEntityPtr readMText(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMText>());
  // Pieces are joined as raw text and decoded once at the end, so a sequence cut between two
  // pieces is whole again.
  std::string chunks;
  bool haveDir = false, haveRot = false;
  double rot = 0, aw = 0, ah = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    // The try lies inside the callback, so a refused value costs only its own group and reading
    // goes on.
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
        case 50: rot = r.asDouble(), haveRot = true; break;
        case 73: e->setLineSpacingStyle(r.asInt() == 2 ? OdDb::kExactly : OdDb::kAtLeast); break;
        case 44: e->setLineSpacingFactor(r.asDouble()); break;
      }
    } catch (const OdError& err) {
      if (err.code() == eFilerError) throw;  // other refusals keep the default
    }
  });
  e->setActualSize(aw, ah);
  // The direction wins over the rotation when both are present. The reference calls this
  // angle radians, but writers in use (and the programs reading their files) give degrees,
  // so degrees it is.
  if (haveRot && !haveDir) e->setRotation(rot * in.kDeg);
  e->setContents(in.text(chunks));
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
  out.i(72, m->flowDirection() ? m->flowDirection() : 1);
  // Long contents go in 250-character pieces, all but the last as group 3; a piece never
  // ends inside a surrogate pair.
  const OdString& s = m->contents();
  size_t start = 0;
  // Exactly 250 characters still go out as a single group 1; 600 go as 250, 250 and 100.
  while (s.size() - start > 250) {
    size_t len = 250;
    if (s[start + len - 1] >= 0xD800 && s[start + len - 1] < 0xDC00) --len;
    out.str(3, std::u16string_view(s).substr(start, len));
    start += len;
  }
  out.str(1, std::u16string_view(s).substr(start));
  out.str(7, odDxfRecordName(m->textStyle(), u"Standard"));
  odDxfNormal(out, m->normal());
  // Written instead of a rotation, which leaves no doubt about the angle's unit.
  odDxfVector(out, 11, m->direction());
  out.i(73, m->lineSpacingStyle());
  out.d(44, m->lineSpacingFactor());
}

// One text per line, placed down the column at the usual line distance.
void r12MText(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto m = static_cast<const OdDbMText*>(ent);
  OdDxfSink& out = o.sink();
  const OdString all = m->text();
  const OdGeVector3d dir = m->direction();
  const OdGeVector3d n = m->normal();
  // For a horizontal text with normal (0,0,1) this is (0,-1,0).
  const OdGeVector3d down = odCross(dir, n);
  const double step = m->textHeight() * m->lineSpacingFactor() * 5.0 / 3.0;
  const int col = (m->attachment() - 1) % 3, row = (m->attachment() - 1) / 3;
  size_t start = 0, line = 0;
  // The "<=" gives empty contents one empty TEXT and keeps an empty last line.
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
    if (col) out.i(72, col);
    out.pt(11, at);
    o.normal(n);
    // Rows count 0 to 2 from the top, while TEXT has 3 for top, 2 for middle and 1 for bottom.
    out.i(73, 3 - row);
    o.xdata(m);
    start = stop + 1;
    ++line;
  }
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "MTEXT", .dwgType = dwgtype::kMtext, .desc = OdDbMText::desc, .dxfRead = readMText,
     .dxfWrite = writeMText, .r12Write = r12MText, .dwgFields = odDwgFieldsOf<OdDbMText>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbMTextKinds() { return kKinds; }
