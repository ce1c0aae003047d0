// fontgen: writes the shape sources (SHP) of the system's fallback fonts.
//   fontgen hershey <in.jhf> <out.shp> <font name>
//     a text font from a Hershey font file (hershey-fonts-data)
//   fontgen bigfont <in.lff> <out.shp> <font name>
//     a GB2312 big font from a LibreCAD stroke font (librecad-data)
// Shapes are written as plain displacements (codes 8, 9, 12), which every reader of the
// format understands; the sources are compiled to SHX by shp2shx.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec.h"

namespace {

// Shape bytes of one glyph, built move by move.
class Shape {
 public:
  void raw(int b) { items_.push_back(b); }
  // A pen-up move, split so that each displacement fits a byte.
  void move(int dx, int dy) {
    raw(2);
    step(dx, dy);
  }
  void step(int dx, int dy) {
    while (dx != 0 || dy != 0) {
      int sx = clamp(dx), sy = clamp(dy);
      raw(8);
      raw(sx);
      raw(sy);
      dx -= sx;
      dy -= sy;
    }
  }
  // A pen-down polyline of relative steps (each within -127..127).
  void lines(const std::vector<std::pair<int, int>>& steps) {
    if (steps.empty()) return;
    raw(1);
    raw(9);
    for (auto [dx, dy] : steps) {
      if (dx == 0 && dy == 0) continue;
      raw(dx);
      raw(dy);
    }
    raw(0);
    raw(0);
  }
  void bulge(int dx, int dy, int b) {
    raw(1);
    raw(12);
    raw(dx);
    raw(dy);
    raw(b);
  }
  std::string text(const std::string& header_number, const std::string& name) const {
    std::ostringstream o;
    o << "*" << header_number << "," << items_.size() + 1 << "," << name << "\n";
    int col = 0;
    for (int v : items_) {
      std::string t = std::to_string(v) + ",";
      if (col + t.size() > 100) {
        o << "\n";
        col = 0;
      }
      o << t;
      col += int(t.size());
    }
    o << "0\n";
    return o.str();
  }

 private:
  static int clamp(int v) { return v > 127 ? 127 : (v < -127 ? -127 : v); }
  std::vector<int> items_;
};

std::string hex_number(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0%X", v);
  return buf;
}

bool read_file(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

// ---- Hershey (.jhf): per glyph a 5-column number, a 3-column vertex count and pairs of
// characters offset from 'R'; the first pair is the left and right bound, " R" lifts the pen.

struct Hershey_Glyph {
  int left = 0, right = 0;
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

std::vector<Hershey_Glyph> read_hershey(const std::string& text) {
  std::vector<Hershey_Glyph> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() < 10) continue;
    int count = std::atoi(line.substr(5, 3).c_str());
    std::string data = line.substr(8);
    while (int(data.size()) < 2 * count && std::getline(in, line)) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      data += line;
    }
    if (count < 1 || int(data.size()) < 2 * count) continue;
    Hershey_Glyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    g.strokes.emplace_back();
    for (int k = 1; k < count; ++k) {
      char a = data[2 * k], b = data[2 * k + 1];
      if (a == ' ' && b == 'R') {
        g.strokes.emplace_back();
        continue;
      }
      g.strokes.back().push_back({a - 'R', b - 'R'});
    }
    out.push_back(std::move(g));
  }
  return out;
}

// Hershey y grows downward with the baseline at 9; shape y grows upward from the baseline.
constexpr int kBase = 9;

Shape hershey_shape(const Hershey_Glyph& g) {
  Shape s;
  int px = 0, py = 0;
  for (const auto& stroke : g.strokes) {
    if (stroke.size() < 2) continue;
    int x0 = stroke[0].first - g.left, y0 = kBase - stroke[0].second;
    s.move(x0 - px, y0 - py);
    px = x0;
    py = y0;
    std::vector<std::pair<int, int>> steps;
    for (size_t k = 1; k < stroke.size(); ++k) {
      int x = stroke[k].first - g.left, y = kBase - stroke[k].second;
      steps.push_back({x - px, y - py});
      px = x;
      py = y;
    }
    s.lines(steps);
  }
  s.move(g.right - g.left - px, -py);
  return s;
}

// Degree sign, plus-minus and diameter: shapes 256 to 258 in the usual numbering of shape
// fonts, and again at their Unicode values, which the text escapes ask for.
std::string symbol_shapes(const char* degree, const char* plus_minus, const char* diameter) {
  std::string out;
  Shape deg;  // a circle of radius 3 about (4, 18)
  deg.move(7, 18);
  deg.raw(1);
  deg.raw(10);
  deg.raw(3);
  deg.raw(0);
  deg.move(4, -18);
  out += deg.text(degree, "DEGREE");
  Shape pm;
  pm.move(1, 10);
  pm.lines({{16, 0}});
  pm.move(-8, 8);
  pm.lines({{0, -16}});
  pm.move(-8, -2);
  pm.lines({{16, 0}});
  pm.move(3, 0);
  out += pm.text(plus_minus, "PLUS_MINUS");
  Shape dia;  // a circle of radius 7 about (9, 7) crossed by a slash
  dia.move(16, 7);
  dia.raw(1);
  dia.raw(10);
  dia.raw(7);
  dia.raw(0);
  dia.move(-15, -7);
  dia.lines({{16, 14}});
  dia.move(2, -14);
  out += dia.text(diameter, "DIAMETER");
  return out;
}

int make_hershey(const char* in, const char* out, const char* name) {
  std::string text;
  if (!read_file(in, text)) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", in);
    return 1;
  }
  std::vector<Hershey_Glyph> glyphs = read_hershey(text);
  if (glyphs.empty()) {
    std::fprintf(stderr, "fontgen: no glyphs in %s\n", in);
    return 1;
  }
  std::ostringstream o;
  o << ";; " << name << ": made from the Hershey font " << in << "\n"
    << ";; The Hershey Fonts were originally created by Dr. A. V. Hershey while working at\n"
    << ";; the U. S. National Bureau of Standards. The format of the font data was\n"
    << ";; originally created by James Hurt, Cognition, Inc.\n";
  o << "*0,4," << name << "\n21,7,0,0\n";
  for (size_t i = 0; i < glyphs.size() && i < 95; ++i)
    o << hershey_shape(glyphs[i]).text(std::to_string(32 + i), "");
  o << symbol_shapes("256", "257", "258") << symbol_shapes("176", "177", "8709");
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f << o.str();
  return f ? 0 : 1;
}

// ---- LibreCAD stroke fonts (.lff): "[XXXX] c" opens the glyph of code point XXXX; each
// following line is a polyline "x,y;x,y,A<bulge>;..." or "C<code>" to take another glyph's
// lines.

struct Lff_Point {
  double x, y, bulge;
};
using Lff_Glyph = std::vector<std::vector<Lff_Point>>;

std::map<unsigned, Lff_Glyph> read_lff(const std::string& text) {
  std::map<unsigned, Lff_Glyph> glyphs;
  std::map<unsigned, std::vector<unsigned>> refs;
  std::istringstream in(text);
  std::string line;
  unsigned cur = 0;
  bool in_glyph = false;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') {
      in_glyph = line.empty() ? false : in_glyph;
      continue;
    }
    if (line[0] == '[') {
      cur = unsigned(std::strtoul(line.c_str() + 1, nullptr, 16));
      glyphs[cur];
      in_glyph = true;
      continue;
    }
    if (!in_glyph) continue;
    if (line[0] == 'C') {
      refs[cur].push_back(unsigned(std::strtoul(line.c_str() + 1, nullptr, 16)));
      continue;
    }
    std::vector<Lff_Point> poly;
    std::istringstream pts(line);
    std::string p;
    while (std::getline(pts, p, ';')) {
      Lff_Point q{0, 0, 0};
      std::istringstream f(p);
      std::string a, b, c;
      std::getline(f, a, ',');
      std::getline(f, b, ',');
      std::getline(f, c, ',');
      q.x = std::atof(a.c_str());
      q.y = std::atof(b.c_str());
      if (!c.empty() && c[0] == 'A') q.bulge = std::atof(c.c_str() + 1);
      poly.push_back(q);
    }
    if (poly.size() >= 2) glyphs[cur].push_back(poly);
  }
  for (auto& [code, list] : refs)
    for (unsigned r : list) {
      auto it = glyphs.find(r);
      if (it != glyphs.end() && r != code)
        glyphs[code].insert(glyphs[code].end(), it->second.begin(), it->second.end());
    }
  return glyphs;
}

// Big-font glyphs are drawn on a grid four times finer than the font units (code 3 divides by
// 4), with 128 grid steps to the em.
constexpr double kGrid = 12.8;
constexpr int kAdvance = 128;

Shape lff_shape(const Lff_Glyph& g) {
  Shape s;
  s.raw(3);
  s.raw(4);
  int px = 0, py = 0;
  for (const auto& poly : g) {
    int x0 = int(std::lround(poly[0].x * kGrid)), y0 = int(std::lround(poly[0].y * kGrid));
    s.move(x0 - px, y0 - py);
    px = x0;
    py = y0;
    std::vector<std::pair<int, int>> steps;
    for (size_t k = 1; k < poly.size(); ++k) {
      int x = int(std::lround(poly[k].x * kGrid)), y = int(std::lround(poly[k].y * kGrid));
      double b = poly[k].bulge;
      if (b != 0 && std::fabs(b) <= 1.0 && std::abs(x - px) <= 127 && std::abs(y - py) <= 127) {
        s.lines(steps);
        steps.clear();
        s.bulge(x - px, y - py, int(std::lround(b * 127)));
      } else if (std::abs(x - px) <= 127 && std::abs(y - py) <= 127) {
        steps.push_back({x - px, y - py});
      }
      px = x;
      py = y;
    }
    s.lines(steps);
  }
  s.move(kAdvance - px, -py);
  return s;
}

int make_bigfont(const char* in, const char* out, const char* name) {
  std::string text;
  if (!read_file(in, text)) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", in);
    return 1;
  }
  std::map<unsigned, Lff_Glyph> glyphs = read_lff(text);
  std::ostringstream body;
  int count = 0;
  // GB2312: rows 0xA1 to 0xF7, cells 0xA1 to 0xFE.
  for (unsigned lead = 0xA1; lead <= 0xF7; ++lead)
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      char mb[2] = {char(lead), char(trail)};
      std::u16string u = zy::cp936_to_utf16(std::string_view(mb, 2));
      if (u.size() != 1) continue;
      auto it = glyphs.find(unsigned(u[0]));
      if (it == glyphs.end() || it->second.empty()) continue;
      body << lff_shape(it->second).text(hex_number(lead << 8 | trail), "");
      ++count;
    }
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f << ";; " << name << ": GB2312 characters of the stroke font " << in << "\n"
    << ";; (" << count << " characters; licence of the source font: GPL v2 or later)\n";
  f << "*BIGFONT " << count + 1 << ",1,081,0FE\n";
  // Above 240 on the four-times grid: with the big-font scale of "gbcbig.shx" the em comes
  // out one text height tall.
  f << "*0,5," << name << "\n240,0,2,0,0\n";
  f << body.str();
  std::fprintf(stderr, "fontgen: %s: %d GB2312 characters\n", out, count);
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fontgen hershey|bigfont <in> <out.shp> <font name>\n");
    return 2;
  }
  std::string kind = argv[1];
  if (kind == "hershey") return make_hershey(argv[2], argv[3], argv[4]);
  if (kind == "bigfont") return make_bigfont(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "fontgen: unknown kind %s\n", argv[1]);
  return 2;
}
