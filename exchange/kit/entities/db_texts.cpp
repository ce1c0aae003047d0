/*
 * Holds the value rules and size estimates of the text entities. The setters here throw before
 * they store, so a refused value leaves the entity as it was. No font is consulted: widths come
 * from character counts times a fixed share of the height, and odTextBox turns them into world
 * extents for line and remote text. Paragraph text first strips its format codes, then estimates
 * its lines and width from what is left.
 */
#include "exchange/kit/entities/db_texts.h"

#include <algorithm>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbText, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbAttributeDefinition, OdDbText)
ODRX_DEFINE_MEMBERS(OdDbAttribute, OdDbText)
ODRX_DEFINE_MEMBERS(OdDbMText, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbArcAlignedText, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbRText, OdDbEntity)

namespace {
constexpr double kCharWidth = 0.6;
}

OdGeExtents3d odTextBox(const OdGePoint3d& origin, const OdGeVector3d& normal, double rotation,
                        double height, double widthFactor, size_t chars, double lines,
                        double lineSpacing) {
  // A box from the baseline origin: `chars` cells right, one cap height up and the further
  // lines below it.
  OdGeOcs ocs(normal);
  const double w = kCharWidth * height * std::fabs(widthFactor) * double(chars);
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
  // odTextBox takes its origin in the OCS while pos_ is in world coordinates. An empty string
  // counts as one character, so the box keeps a width.
  ext = odTextBox(ocs.toOcs(pos_), normal(), rotation_, height_, width_,
                  std::max<size_t>(text_.size(), 1));
  if (!isDefaultAlignment()) ext.addExt(odTextBox(ocs.toOcs(align_), normal(), rotation_, height_, 0, 1));
  return eOk;
}

// ---- Multi-line text ----

OdGeVector3d OdDbMText::direction() const {
  // The stored direction projected into the text's plane.
  OdGeVector3d n = normal_;
  // Subtracting the part along n leaves the in-plane part; this holds for a normal of unit length.
  OdGeVector3d d = dir_ + n * -odDot(dir_, n);
  // A direction parallel to the normal has no in-plane part to normalize, so the OCS X axis stands
  // in.
  if (odLength(d) < 1e-12) return OdGeOcs(n).x;
  return odNormalized(d);
}

double OdDbMText::rotation() const {
  OdGeOcs ocs(normal_);
  OdGeVector3d d = direction();
  return std::atan2(odDot(d, ocs.y), odDot(d, ocs.x));
}

void OdDbMText::setRotation(double a) {
  OdGeOcs ocs(normal_);
  // The result is a unit vector in the plane of the current normal_, so the normal should be set
  // first.
  dir_ = ocs.x * std::cos(a) + ocs.y * std::sin(a);
}

void OdDbMText::setTextHeight(double h) {
  if (!(h > 0) || !std::isfinite(h)) odThrow(eInvalidInput);
  height_ = h;
}

void OdDbMText::setAttachment(int a) {
  if (a < 1 || a > 9) odThrow(eInvalidInput);
  attach_ = static_cast<AttachmentPoint>(a);
}

void OdDbMText::setLineSpacingFactor(double f) {
  // The 1e-9 margin admits 0.25 and 4 after rounding, and the negated form also refuses NaN.
  if (!(f >= 0.25 - 1e-9 && f <= 4 + 1e-9)) odThrow(eInvalidInput);
  spacing_ = f;
}

OdString OdDbMText::text() const {
  OdString out;
  const OdString& s = contents_;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t ch = s[i];
    if (ch == u'{' || ch == u'}') continue;
    // A lone backslash at the very end has no code after it and is kept as text.
    if (ch != u'\\' || i + 1 >= s.size()) {
      out += ch;
      continue;
    }
    char16_t code = s[++i];
    switch (code) {
      case u'P': out += u'\n'; break;
      case u'~': out += u' '; break;
      case u'\\': case u'{': case u'}': out += code; break;
      case u'L': case u'l': case u'O': case u'o': case u'K': case u'k': break;
      case u'S': {
        // Stacked text "\Sa^b;" reads as "a/b".
        size_t end = s.find(u';', i + 1);
        if (end == OdString::npos) end = s.size();
        for (size_t k = i + 1; k < end; ++k)
          out += (s[k] == u'^' || s[k] == u'#') ? u'/' : s[k];
        i = end;
        break;
      }
      default: {
        // Codes with an argument run to the next ';'.
        size_t end = s.find(u';', i + 1);
        // The index lands on the ';' and the loop steps past it, so "\H2.5;Big" reads as "Big".
        i = end == OdString::npos ? s.size() : end;
      }
    }
  }
  return out;
}

double OdDbMText::actualWidth() const {
  if (actualW_ > 0) return actualW_;
  size_t longest = 0, cur = 0;
  for (char16_t c : text()) {
    if (c == u'\n') longest = std::max(longest, cur), cur = 0;
    else ++cur;
  }
  longest = std::max(longest, cur);
  double w = kCharWidth * height_ * double(longest);
  // At height 2 a longest line of 4 characters gives 0.6 * 2 * 4 = 4.8; a column width of 3 caps
  // that at 3, and width 0 means no cap.
  return width_ > 0 ? std::min(w, width_) : w;
}

double OdDbMText::actualHeight() const {
  if (actualH_ > 0) return actualH_;
  OdString t = text();
  size_t lines = 1 + std::count(t.begin(), t.end(), u'\n');
  if (width_ > 0) {
    // Wrapped lines: each paragraph takes as many lines as its width needs.
    lines = 0;
    size_t cur = 0;
    const double perLine = std::max(1.0, width_ / (kCharWidth * height_));
    // An empty paragraph still takes one line. With 10 characters per line, 25 characters take
    // ceil(2.5) = 3 lines.
    auto flush = [&] { lines += std::max<size_t>(1, size_t(std::ceil(double(cur) / perLine))); };
    for (char16_t c : t) {
      if (c == u'\n') flush(), cur = 0;
      else ++cur;
    }
    flush();
  }
  return height_ * (1 + (double(lines) - 1) * 5.0 / 3.0 * spacing_);
}

int OdDbMText::getGeomExtents(OdGeExtents3d& ext) const {
  const double w = actualWidth(), h = actualHeight();
  // Codes 1 to 9 run row by row from the top left: 6 gives column 2 and row 1, so the box starts a
  // full width left of the location and its top lies half a height above.
  const int col = (attach_ - 1) % 3, row = (attach_ - 1) / 3;
  const double left = -w * col / 2.0, top = h * row / 2.0;
  OdGeVector3d xd = direction(), yd = odCross(normal_, xd);
  ext = {};
  for (double dx : {left, left + w})
    for (double dy : {top - h, top}) ext.addPoint(loc_ + xd * dx + yd * dy);
  return eOk;
}

// ---- Arc-aligned and remote text ----

void OdDbArcAlignedText::setAlignment(int a) {
  if (a < 1 || a > 4) odThrow(eInvalidInput);
  align_ = static_cast<Alignment>(a);
}

int OdDbArcAlignedText::getGeomExtents(OdGeExtents3d& ext) const {
  OdGeOcs ocs(normal_);
  ext = {};
  OdGePoint3d c = ocs.toOcs(center_);
  // Radius 10, offset 1 and size 2 give 13, or 7 when side_ is 2; the floor at 0 keeps a small
  // radius from going negative.
  const double r = std::max(0.0, radius_ + (side_ == 2 ? -1 : 1) * (offset_ + size_));
  odAddArcExtents(ext, ocs, c, r, start_, end_);
  odAddArcExtents(ext, ocs, c, std::max(0.0, radius_ - size_), start_, end_);
  return eOk;
}

int OdDbRText::getGeomExtents(OdGeExtents3d& ext) const {
  ext = odTextBox(odWcsToOcs(pos_, normal_), normal_, rotation_, height_, 1,
                  std::max<size_t>(contents_.size(), 1));
  return eOk;
}
