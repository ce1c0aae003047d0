// fontgen: writes the shape sources (SHP) of the system's fallback fonts.
//   fontgen hershey <in.jhf> <out.shp> <font name>
//     a text font from a Hershey font file (hershey-fonts-data)
//   fontgen text <in.lff> <out.shp> <font name> [<cyrillic.lff> <greek.lff>]
//     a text font from a LibreCAD stroke font (librecad-data), keeping its proportions: capitals
//     one text height tall, each advance the glyph's width and the font's letter spacing, the
//     blank its word spacing; Cyrillic and Greek letters the font lacks come from the others
//   fontgen bigfont <in.lff> <out.shp> <font name>
//     a GB2312 big font from a LibreCAD stroke font (librecad-data)
// Shapes are written as plain displacements (codes 8, 9, 12), which every reader of the
// format understands; the sources are compiled to SHX by shp2shx.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec.h"

namespace {

// Shape bytes of one glyph, built move by move.
class Shape {
 public:
  void raw(int b) { items_.push_back(b); }
  void append(const Shape& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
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
  // A pen-down polyline of relative steps; a step beyond -127..127 is cut into pieces.
  void lines(const std::vector<std::pair<int, int>>& steps) {
    if (steps.empty()) return;
    raw(1);
    raw(9);
    for (auto [dx, dy] : steps) {
      if (dx == 0 && dy == 0) continue;
      const int n = (std::max(std::abs(dx), std::abs(dy)) + 126) / 127;
      int done_x = 0, done_y = 0;
      for (int k = 1; k <= n; ++k) {
        const int x = dx * k / n, y = dy * k / n;
        raw(x - done_x);
        raw(y - done_y);
        done_x = x;
        done_y = y;
      }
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
// Drawn for capitals 21 high; `above` scales them to another font's capitals, and `skip`
// leaves out those the font has already.
std::string symbol_shapes(const char* degree, const char* plus_minus, const char* diameter,
                          int above = 21, const std::map<unsigned, bool>& skip = {}) {
  const int g = std::gcd(above, 21), num = above / g, den = 21 / g;
  auto scaled = [&](const Shape& sh, const char* number, const char* name) {
    if (skip.count(unsigned(std::atoi(number)))) return std::string();
    if (num == den) return sh.text(number, name);
    Shape t;
    t.raw(4);
    t.raw(num);
    t.raw(3);
    t.raw(den);
    t.append(sh);
    t.raw(3);
    t.raw(num);
    t.raw(4);
    t.raw(den);
    return t.text(number, name);
  };
  std::string out;
  Shape deg;  // a circle of radius 3 about (4, 18)
  deg.move(7, 18);
  deg.raw(1);
  deg.raw(10);
  deg.raw(3);
  deg.raw(0);
  deg.move(4, -18);
  out += scaled(deg, degree, "DEGREE");
  Shape pm;
  pm.move(1, 10);
  pm.lines({{16, 0}});
  pm.move(-8, 8);
  pm.lines({{0, -16}});
  pm.move(-8, -2);
  pm.lines({{16, 0}});
  pm.move(3, 0);
  out += scaled(pm, plus_minus, "PLUS_MINUS");
  Shape dia;  // a circle of radius 7 about (9, 7) crossed by a slash
  dia.move(16, 7);
  dia.raw(1);
  dia.raw(10);
  dia.raw(7);
  dia.raw(0);
  dia.move(-15, -7);
  dia.lines({{16, 14}});
  dia.move(2, -14);
  out += scaled(dia, diameter, "DIAMETER");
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

// A number from the header line "# <key>: <value>", or `fallback`.
double lff_header(const std::string& text, const std::string& key, double fallback) {
  const size_t at = text.find("# " + key + ":");
  if (at == std::string::npos) return fallback;
  const double v = std::atof(text.c_str() + at + key.size() + 3);
  return v > 0 ? v : fallback;
}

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

// ---- text fonts from LibreCAD stroke fonts: 9 font units are the capital height; arcs are
// given as bulges and are written as short chords.

constexpr int kTextUnit = 16;            // grid steps to the font unit
constexpr int kTextAbove = 9 * kTextUnit / 4;  // shape units above the baseline (code 3 divides by 4)

// The points of a polyline with its arcs cut into chords of at most 10 degrees.
std::vector<std::pair<double, double>> flatten(const std::vector<Lff_Point>& poly) {
  std::vector<std::pair<double, double>> out{{poly[0].x, poly[0].y}};
  for (size_t k = 1; k < poly.size(); ++k) {
    const Lff_Point& a = poly[k - 1];
    const Lff_Point& b = poly[k];
    const double sweep = 4 * std::atan(b.bulge);
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    if (b.bulge == 0 || chord == 0) {
      out.push_back({b.x, b.y});
      continue;
    }
    // Centre from the chord's middle, along its normal.
    const double r = chord / (2 * std::sin(std::fabs(sweep) / 2));
    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const double nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
    const double d = r * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1);
    const double cx = mx + nx * d, cy = my + ny * d;
    const double a0 = std::atan2(a.y - cy, a.x - cx);
    const int n = std::max(2, int(std::ceil(std::fabs(sweep) / (10 * M_PI / 180))));
    for (int i = 1; i < n; ++i) {
      const double t = a0 + sweep * i / n;
      out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    out.push_back({b.x, b.y});
  }
  return out;
}

// One glyph on the grid, its advance the right-most point plus the letter spacing.
Shape lff_text_shape(const Lff_Glyph& g, double letter_spacing) {
  Shape s;
  s.raw(3);
  s.raw(4);
  int px = 0, py = 0;
  double right = 0;
  for (const auto& poly : g) {
    const auto pts = flatten(poly);
    auto grid = [](double v) { return int(std::lround(v * kTextUnit)); };
    s.move(grid(pts[0].first) - px, grid(pts[0].second) - py);
    px = grid(pts[0].first);
    py = grid(pts[0].second);
    std::vector<std::pair<int, int>> steps;
    for (const auto& [x, y] : pts) {
      right = std::max(right, x);
      steps.push_back({grid(x) - px, grid(y) - py});
      px = grid(x);
      py = grid(y);
    }
    s.lines(steps);
  }
  s.move(int(std::lround((right + letter_spacing) * kTextUnit)) - px, -py);
  s.raw(4);
  s.raw(4);
  return s;
}

// The blank: a move by the word spacing.
Shape lff_blank(double word_spacing) {
  Shape s;
  s.raw(3);
  s.raw(4);
  s.move(int(std::lround(word_spacing * kTextUnit)), 0);
  s.raw(4);
  s.raw(4);
  return s;
}

int make_text(const char* in, const char* out, const char* name, const char* cyrillic,
              const char* greek) {
  std::string text;
  if (!read_file(in, text)) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", in);
    return 1;
  }
  std::map<unsigned, Lff_Glyph> glyphs = read_lff(text);
  const double letter = lff_header(text, "LetterSpacing", 3), word = lff_header(text, "WordSpacing", 6.75);
  // Cyrillic from a font that has it; Greek from a font that puts the Greek alphabet on the
  // Latin letters in its order (A alpha .. X omega, a alpha .. x omega).
  std::string more;
  if (cyrillic && read_file(cyrillic, more)) {
    std::map<unsigned, Lff_Glyph> c = read_lff(more);
    for (auto& [code, g] : c)
      if (code >= 0x400 && code < 0x530 && !g.empty()) glyphs.emplace(code, g);
  }
  if (greek && read_file(greek, more)) {
    std::map<unsigned, Lff_Glyph> gr = read_lff(more);
    for (int k = 0; k < 24; ++k) {
      // Capital rho is followed by sigma: U+03A2 is no letter; final sigma keeps its own place.
      const unsigned upper = 0x391 + unsigned(k) + (k >= 17 ? 1 : 0);
      const unsigned lower = 0x3B1 + unsigned(k) + (k >= 17 ? 1 : 0);
      auto u = gr.find(unsigned('A' + k)), l = gr.find(unsigned('a' + k));
      if (u != gr.end() && !u->second.empty()) glyphs.emplace(upper, u->second);
      if (l != gr.end() && !l->second.empty()) glyphs.emplace(lower, l->second);
    }
  }
  std::ostringstream o;
  o << ";; " << name << ": made from the LibreCAD stroke font " << in << "\n"
    << ";; (licence of the source font: GPL v2 or later)\n";
  // The information bytes must also read as shape bytes: below the baseline 15 (a plain
  // vector byte), a little more than the descenders' 12.
  o << "*0,4," << name << "\n" << kTextAbove << ",15,0,0\n";
  // Shapes in ascending numbers: readers take the index table's last entry as the highest.
  std::map<unsigned, std::string> shapes;
  shapes[32] = lff_blank(word).text("32", "");
  int count = 1;
  std::map<unsigned, bool> have;
  for (const auto& [code, g] : glyphs) {
    if (code <= 32 || code > 0xFFFF || code == 256 || code == 257 || code == 258 || g.empty())
      continue;
    shapes[code] = lff_text_shape(g, letter).text(std::to_string(code), "");
    have[code] = true;
    ++count;
  }
  const std::string symbols = symbol_shapes("256", "257", "258", kTextAbove) +
                              symbol_shapes("176", "177", "8709", kTextAbove, have);
  for (size_t at = symbols.find('*'); at != std::string::npos;) {
    const size_t next = symbols.find("\n*", at);
    const size_t end = next == std::string::npos ? symbols.size() : next + 1;
    shapes[unsigned(std::atoi(symbols.c_str() + at + 1))] = symbols.substr(at, end - at);
    at = next == std::string::npos ? next : next + 1;
  }
  for (const auto& [number, shape] : shapes) o << shape;
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f << o.str();
  std::fprintf(stderr, "fontgen: %s: %d characters\n", out, count);
  return f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "text" && (argc == 5 || argc == 7))
    return make_text(argv[2], argv[3], argv[4], argc == 7 ? argv[5] : nullptr,
                     argc == 7 ? argv[6] : nullptr);
  if (argc != 5) {
    std::fprintf(stderr, "usage: fontgen hershey|text|bigfont <in> <out.shp> <font name>\n");
    return 2;
  }
  if (kind == "hershey") return make_hershey(argv[2], argv[3], argv[4]);
  if (kind == "bigfont") return make_bigfont(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "fontgen: unknown kind %s\n", argv[1]);
  return 2;
}
