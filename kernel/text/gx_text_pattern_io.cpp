/*
 * Stores a hatch type's name, angle, scale and definition lines as one block, reads that block
 * back, and sets a hatch type from a name or from typed text. The fields carry no tags, so writer
 * and reader must keep the same order. The plain-fill names are compared without regard to case.
 */
#include "kernel/text/gx_text_pattern_io.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_string.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_text.h"
#include "zybase/zy_hatch.h"

namespace {

bool one_of(const char* v, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (strcasecmp(v, n) == 0) return true;
  return false;
}

}  // namespace

GX_Result gx_write_pattern(GX_File_IO& io, const GX_Hatch_Type& p) {
  GX_TRY(GX_String(p.name().c_str()).serialize(io));
  GX_TRY(io.write_double(p.angle()));
  GX_TRY(io.write_double(p.scale()));
  GX_TRY(io.write(int32_t(p.string_list().size())));
  for (const std::string& l : p.string_list()) GX_TRY(GX_String(l.c_str()).serialize(io));
  return gx_result::ok;
}

GX_Result gx_read_pattern(GX_File_IO& io, GX_Hatch_Type& p) {
  GX_String name;
  double angle = 0.0, scale = 1.0;
  int32_t count = 0;
  GX_TRY(name.materialize(io));
  GX_TRY(gx_entity_io::read_finite(io, angle));
  GX_TRY(gx_entity_io::read_finite(io, scale));
  GX_TRY(io.read(count));
  GX_TRY(io.check_count(count, 4));
  std::vector<std::string> lines;
  for (int32_t i = 0; i < count; ++i) {
    GX_String line;
    GX_TRY(line.materialize(io));
    lines.push_back(line.to_cp936());
  }
  // p is first touched here, after the last read that can fail.
  p.name(name.to_cp936());
  p.angle(angle);
  p.scale(scale);
  for (const std::string& l : lines) p.add_define_string(l);
  return gx_result::ok;
}

void gx_pattern_by_name(GX_Hatch_Type& p, const char* name) {
  if (!name) return;
  // A plain fill keeps the caller's spelling, so "solid" stays lower case, while a table match
  // takes the table's own name.
  if (one_of(name, {"SOLID", "_SOLID", "KADREL_OFFSET", "KADREL_LOOP"})) {
    p.name(name);
  } else if (const Zy_Hacthtype* h = g_hatch_type_list.find_htype(name)) {
    p.name(h->name());
    p.desc(h->description());
    // add_define_string appends, so the old lines must go first or the two patterns would mix.
    p.clear_define_strings();
    for (const std::string& l : h->lines()) p.add_define_string(l);
  }
}

void gx_pattern_by_text(GX_Hatch_Type& p, const char* text) {
  const char* v = text ? text : "SOLID";
  const std::string s(v, strnlen(v, GX_Text::kMaxUserPattern));
  if (one_of(s.c_str(), {"SOLID", "_SOLID", "KADREL_OFFSET"})) {
    p.name(s);
    return;
  }
  p.name("user_define");
  p.clear_define_strings();
  size_t i = 0;
  // The bound is <= so that the part after a last ';' counts too: "a;b" gives "a" and "b", "a;"
  // gives "a" and an empty line, and empty text gives one empty line.
  while (i <= s.size()) {
    size_t semi = s.find(';', i);
    if (semi == std::string::npos) semi = s.size();
    p.add_define_string(s.substr(i, semi - i));
    i = semi + 1;
  }
}
