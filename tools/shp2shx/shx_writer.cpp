/*
 * Turns a parsed shape source into SHX bytes and puts them on disk. compile_shp_file reads and
 * parses the source, then passes it to write_shx, which first encodes each shape as a definition
 * and then lays out header, index and definitions by the kind of source. The definitions and the
 * shapes share one order, so index i means the same shape in both. Numbers go out low byte first
 * through put16 and put32.
 */
#include "tools/shp2shx/shx_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

void put16(std::vector<uint8_t>& o, uint32_t v) {
  // Only the low 16 bits are kept: 0x1234 becomes 34 12 in hex.
  o.push_back(uint8_t(v & 0xFF));
  o.push_back(uint8_t(v >> 8 & 0xFF));
}

void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

void put_text(std::vector<uint8_t>& o, const char* s) {
  while (*s) o.push_back(uint8_t(*s++));
}

std::vector<uint8_t> definition(const GX_Shp_Shape& s) {
  std::vector<uint8_t> d(s.name.begin(), s.name.end());
  // The zero ends the name, so a nameless shape still starts with one zero byte.
  d.push_back(0);
  d.insert(d.end(), s.bytes.begin(), s.bytes.end());
  return d;
}

}  // namespace

bool write_shx(const GX_Shp_Source& src, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::vector<std::vector<uint8_t>> defs;
  for (const GX_Shp_Shape& s : src.shapes_) {
    defs.push_back(definition(s));
    // The length is stored in 16 bits and counts the name and its zero as well as the shape bytes.
    if (defs.back().size() > 0xFFFF) {
      error = "shape " + std::to_string(s.number) + " is too long";
      return false;
    }
  }
  const auto& shapes = src.shapes_;
  switch (src.kind) {
    case GX_Shp_Source::shapes: {
      put_text(out, "AutoCAD-86 shapes 1.0\r\n\x1a");
      uint32_t first = 0xFFFF, last = 0;
      for (const auto& s : shapes) {
        first = std::min(first, s.number);
        last = std::max(last, s.number);
      }
      // With no shapes, first still holds its starting value 0xFFFF, so 0 is written instead.
      put16(out, shapes.empty() ? 0 : first);
      put16(out, last);
      put16(out, uint32_t(shapes.size()));
      for (size_t i = 0; i < shapes.size(); ++i) {
        put16(out, shapes[i].number);
        put16(out, uint32_t(defs[i].size()));
      }
      for (const auto& d : defs) out.insert(out.end(), d.begin(), d.end());
      // Compiled shape files close with this marker; readers that check for it want it.
      put_text(out, "EOF");
      return true;
    }
    case GX_Shp_Source::bigfont: {
      put_text(out, "AutoCAD-86 bigfont 1.0\r\n\x1a");
      put16(out, 8);
      put16(out, uint32_t(shapes.size()));
      size_t nranges = src.ranges.size() / 2;
      put16(out, uint32_t(nranges));
      for (size_t r = 0; r < nranges * 2; ++r) put16(out, src.ranges[r]);
      // An index entry takes 2 + 2 + 4 = 8 bytes, so the definitions start right after the table.
      // With one range and two shapes, 35 bytes precede the table and the first offset is 51. This
      // must be computed before any entry is appended.
      size_t offset = out.size() + 8 * shapes.size();
      for (size_t i = 0; i < shapes.size(); ++i) {
        put16(out, shapes[i].number);
        put16(out, uint32_t(defs[i].size()));
        put32(out, uint32_t(offset));
        offset += defs[i].size();
      }
      for (const auto& d : defs) out.insert(out.end(), d.begin(), d.end());
      return true;
    }
    case GX_Shp_Source::unifont: {
      put_text(out, "AutoCAD-86 unifont 1.0\r\n\x1a");
      put32(out, uint32_t(shapes.size()));
      const GX_Shp_Shape* info = src.info();
      std::vector<uint8_t> head = info ? definition(*info) : std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 0};
      put16(out, uint32_t(head.size()));
      out.insert(out.end(), head.begin(), head.end());
      for (size_t i = 0; i < shapes.size(); ++i) {
        // Shape 0 gets no entry here, though the count above includes it.
        if (shapes[i].number == 0) continue;
        put16(out, shapes[i].number);
        put16(out, uint32_t(defs[i].size()));
        out.insert(out.end(), defs[i].begin(), defs[i].end());
      }
      return true;
    }
  }
  return false;
}

bool compile_shp_file(const std::string& in, const std::string& out, std::string& error) {
  std::ifstream f(in, std::ios::binary);
  if (!f) {
    error = "cannot open " + in;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  GX_Shp_Source src;
  if (!src.parse(text) || !src.error.empty()) {
    error = in + ":" + std::to_string(src.error_line) + ": " +
            (src.error.empty() ? std::string("no shapes") : src.error);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!write_shx(src, bytes, error)) return false;
  std::string tmp = out + ".tmp";
  {
    // The inner block closes the stream, flushing it before the rename.
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!o) {
      error = "cannot write " + out;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    error = "cannot write " + out;
    return false;
  }
  return true;
}
