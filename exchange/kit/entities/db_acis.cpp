/*
 * Turns SAT text into curves in two stages: the text is split into records, then each edge record
 * is followed through its pointers to two end points and a curve record. A "$n" pointer is a
 * position in the record list, so every '#' has to yield one record. Broken pointers or unknown
 * curve kinds drop only the edge concerned. The edge reader expects plain SAT, so stored lines go
 * through the decoder first; the encoder does the reverse substitution for one line.
 */
#include "exchange/kit/entities/db_acis.h"

#include <charconv>
#include <cmath>
#include <string>

#include "exchange/kit/entities/db_curves.h"

namespace {

// Tokens are sorted by kind and the order between kinds is lost. Readers index from the end of a
// list, because newer versions add fields at the front.
struct Record {
  std::string type;
  std::vector<long> refs;      // "$n" pointers in order ($-1 is none)
  std::vector<double> nums;    // plain numbers in order
  std::vector<std::string> words;
};

// The whole token must be a finite number. from_chars takes no leading '+', hence the skip, and it
// accepts "inf" and "nan", hence the isfinite test.
bool parseNumber(const std::string& t, double& v) {
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  auto [end, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && end == e && std::isfinite(v);
}

// Splits the data after its three header lines into records ending at '#'.
std::vector<Record> parse(const std::vector<OdString>& lines) {
  std::string body;
  for (size_t i = 3; i < lines.size(); ++i) {
    body += odUtf8(lines[i]);
    body += ' ';
  }
  std::vector<Record> out;
  Record cur;
  bool first = true;
  size_t i = 0;
  while (i < body.size() && out.size() < kMaxAcisRecords) {
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    if (i >= body.size()) break;
    if (body[i] == '#') {
      // Pushed even when nothing was read, so that later "$n" positions stay right. A last record
      // without its '#' is dropped.
      out.push_back(std::move(cur));
      cur = Record();
      first = true;
      ++i;
      continue;
    }
    if (body[i] == '@') {
      // A counted string: "@n text".
      size_t j = i + 1;
      size_t n = 0;
      while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])))
        n = n * 10 + size_t(body[j++] - '0');
      // A count larger than the whole text ends parsing; records finished so far are kept. A
      // counted string is taken whole because it may hold spaces or '#'.
      if (n > body.size()) break;
      ++j;
      cur.words.push_back(body.substr(std::min(j, body.size()), n));
      i = std::min(body.size(), j + n);
      continue;
    }
    size_t j = i;
    while (j < body.size() && !std::isspace(static_cast<unsigned char>(body[j])) && body[j] != '#')
      ++j;
    std::string tok = body.substr(i, j - i);
    i = j;
    double v;
    if (first) {
      // Newer files put "-index" before the type.
      if (tok.size() > 1 && tok[0] == '-' && parseNumber(tok, v)) continue;
      cur.type = tok;
      first = false;
    } else if (tok.size() > 1 && tok[0] == '$') {
      long r = 0;
      auto [end, ec] = std::from_chars(tok.data() + 1, tok.data() + tok.size(), r);
      // An unreadable pointer becomes -1 instead of being skipped, so the pointers around it keep
      // their places.
      cur.refs.push_back(ec == std::errc() ? r : -1);
    } else if (parseNumber(tok, v)) {
      cur.nums.push_back(v);
    } else {
      cur.words.push_back(tok);
    }
  }
  return out;
}

// Follows vertex to point, checking range and type at each step. The point is the vertex's last
// pointer and the coordinates are its last three numbers; `p` is untouched on failure.
bool pointOf(const std::vector<Record>& recs, long vertexRef, OdGePoint3d& p) {
  if (vertexRef < 0 || size_t(vertexRef) >= recs.size()) return false;
  const Record& v = recs[vertexRef];
  if (v.type != "vertex" || v.refs.size() < 3) return false;
  long pr = v.refs.back();
  if (pr < 0 || size_t(pr) >= recs.size()) return false;
  const Record& pt = recs[pr];
  if (pt.type != "point" || pt.nums.size() < 3) return false;
  size_t k = pt.nums.size() - 3;
  p = {pt.nums[k], pt.nums[k + 1], pt.nums[k + 2]};
  return true;
}

}  // namespace

std::vector<OdString> odAcisDecodeDxfLines(const std::vector<OdString>& lines) {
  // The first line decides for all of them. Stored digits become letters ('0' to 'o', '9' to 'f'),
  // so a leading digit means plain text.
  if (lines.empty() || (!lines[0].empty() && lines[0][0] >= u'0' && lines[0][0] <= u'9'))
    return lines;
  std::vector<OdString> out;
  out.reserve(lines.size());
  for (const OdString& l : lines) {
    OdString d;
    d.reserve(l.size());
    for (size_t i = 0; i < l.size(); ++i) {
      const char16_t c = l[i];
      // For example 'k' (107) gives '4' (52), and '^' (94) gives 'A' (65).
      d += (c == u' ' || c > 158) ? c : static_cast<char16_t>(159 - c);
      // An A is written "^ ": a lone caret would escape the character after it.
      if (c == u'^' && i + 1 < l.size() && l[i + 1] == u' ') ++i;
    }
    out.push_back(std::move(d));
  }
  return out;
}

OdString odAcisEncodeDxfLine(const OdString& line) {
  OdString out;
  out.reserve(line.size() + 8);
  for (char16_t c : line) {
    if (c == u' ' || c > 158) {
      out += c;
      continue;
    }
    out += static_cast<char16_t>(159 - c);
    if (c == u'A') out += u' ';
  }
  return out;
}

std::vector<OdDbEntityPtr> odAcisEdgeCurves(const std::vector<OdString>& satLines) {
  std::vector<OdDbEntityPtr> out;
  const std::vector<Record> recs = parse(satLines);
  constexpr double kTwoPi = 6.283185307179586;
  for (const Record& e : recs) {
    // edge: leading pointers (attribute, and more in newer versions), then start vertex,
    // end vertex, coedge and curve, then the sense word.
    if (e.type != "edge" || e.refs.size() < 5) continue;
    const size_t n = e.refs.size();
    OdGePoint3d s, t;
    // With six pointers, the start vertex is refs[2], the end vertex refs[3] and the curve
    // refs[5].
    if (!pointOf(recs, e.refs[n - 4], s) || !pointOf(recs, e.refs[n - 3], t)) continue;
    long cr = e.refs[n - 1];
    if (cr < 0 || size_t(cr) >= recs.size()) continue;
    const Record& c = recs[cr];
    bool reversed = false;
    for (const std::string& w : e.words) reversed = reversed || w == "reversed";
    if (c.type == "straight-curve") {
      auto line = odNew<OdDbLine>();
      line->setStartPoint(s);
      line->setEndPoint(t);
      out.push_back(line);
    } else if (c.type == "ellipse-curve" && c.nums.size() >= 10) {
      // The last ten numbers: centre, normal, major axis, ratio (newer versions put an
      // index first).
      const double* v = c.nums.data() + (c.nums.size() - 10);
      const OdGePoint3d center{v[0], v[1], v[2]};
      const OdGeVector3d normal{v[3], v[4], v[5]};
      const OdGeVector3d major{v[6], v[7], v[8]};
      const double ratio = v[9];
      // Zero lengths or a zero ratio would make the normalizing and the divisions by a and b below
      // meaningless.
      if (odLength(major) < 1e-12 || odLength(normal) < 1e-12 || !(ratio > 0 && ratio <= 1))
        continue;
      // The curve runs counter-clockwise about its normal; a reversed edge runs back.
      if (reversed) std::swap(s, t);
      // Coinciding ends mean a full turn; the tolerance grows with the major axis but is at least
      // 1e-9.
      const bool closed = odDistance(s, t) < 1e-9 * std::max(1.0, odLength(major));
      const OdGeVector3d ux = odNormalized(major), uy = odNormalized(odCross(normal, major));
      const double a = odLength(major), b = a * ratio;
      // Dividing by the half axes gives the ellipse parameter, not the geometric angle: with a = 2
      // and b = 1, the point (1.414, 0.707) gives 45 degrees.
      auto param = [&](const OdGePoint3d& p) {
        OdGeVector3d d = p - center;
        return std::atan2(odDot(d, uy) / b, odDot(d, ux) / a);
      };
      double p0 = closed ? 0 : param(s), p1 = closed ? kTwoPi : param(t);
      // atan2 returns -pi to pi, so an arc from 90 to -90 degrees becomes 90 to 270 and still runs
      // forward.
      if (!closed && p1 <= p0) p1 += kTwoPi;
      if (std::fabs(ratio - 1) < 1e-12) {
        OdSmartPtr<OdDbCircle> circle;
        if (closed) {
          circle = odNew<OdDbCircle>();
        } else {
          auto arc = odNew<OdDbArc>();
          // Arc angles count from the OCS x axis of the normal, not from the major axis.
          OdGeOcs ocs(normal);
          auto angle = [&](const OdGePoint3d& p) {
            OdGeVector3d d = p - center;
            return std::atan2(odDot(d, ocs.y), odDot(d, ocs.x));
          };
          arc->setStartAngle(angle(s));
          arc->setEndAngle(angle(t));
          // An arc is held as a circle too, so the setters below serve both; p0 and p1 are used
          // only for true ellipses.
          circle = arc;
        }
        circle->setNormal(normal);
        circle->setCenter(center);
        circle->setRadius(a);
        out.push_back(circle);
      } else {
        auto ell = odNew<OdDbEllipse>();
        ell->set(center, normal, major, ratio, p0, p1);
        out.push_back(ell);
      }
    }
  }
  return out;
}
