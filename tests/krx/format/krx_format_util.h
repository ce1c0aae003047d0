#pragma once

// Helpers of the KRX format tests: byte vectors, in-memory streams over GX_Krx_Stream, a
// scratch folder, and a stand-in drawing link that names fake layers and line types.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "tests/support/mem_stream.h"
#include "tests/support/temp_dir.h"

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes double_bytes(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline Bytes int_bytes(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
inline Bytes name_bytes(const std::string& s) { return int_bytes(int32_t(s.size())) + bytes_of(s); }

// GX_Krx_Streams over memory: plain records (no header, no compression); the reader starts
// past the header.
using Record_Writer = Mem_Writer_Of<GX_Krx_Stream>;

class Record_Reader : public Mem_Reader_Of<GX_Krx_Stream> {
 public:
  explicit Record_Reader(const Bytes& data) : Mem_Reader_Of(data) { io.set_have_read_first_opcode(1); }
};

inline Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void write_file(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Fake layers and line types: addresses of these tags, named by the link below.
struct Fake_Tag {
  std::string name;
};

class Fake_Link : public GX_Drawing_Link {
 public:
  Fake_Link() { previous_ = install(this); }
  ~Fake_Link() override { install(previous_); }
  GX_Layer* layer(Fake_Tag& t) { return reinterpret_cast<GX_Layer*>(&t); }
  GX_Line_Type* line_type(Fake_Tag& t) { return reinterpret_cast<GX_Line_Type*>(&t); }

  std::vector<Fake_Tag*> layers;  // found by name when reading
  GX_Layer* current_layer(GX_Drawing&) override { return nullptr; }
  GX_Layer* find_layer(GX_Drawing&, const GX_String& name) override {
    for (Fake_Tag* t : layers)
      if (name == t->name.c_str()) return layer(*t);
    return nullptr;
  }
  GX_Layer* find_layer(GX_Drawing&, uint16_t) override { return nullptr; }
  GX_Line_Type* find_line_type(GX_Drawing&, const char*) override { return nullptr; }
  const char* layer_name(const GX_Layer& l) override { return tag(l).name.c_str(); }
  bool layer_visible(const GX_Layer&) override { return true; }
  bool layer_locked(const GX_Layer&) override { return false; }
  bool layer_frozen(const GX_Layer&) override { return false; }
  const char* line_type_name(const GX_Line_Type& t) override { return tag(t).name.c_str(); }
  const char* line_type_desc(const GX_Line_Type&) override { return ""; }
  int32_t read_version(const GX_Drawing&) override { return 475; }

 private:
  template <typename T>
  static const Fake_Tag& tag(const T& p) {
    return *reinterpret_cast<const Fake_Tag*>(&p);
  }
  GX_Drawing_Link* previous_ = nullptr;
};

// The stand-in line entity (tests/support), registered for 'L' while a Line_Registration
// lives.
#include "kernel/core/krx/gx_krx_factory.h"
#include "tests/support/test_line.h"

struct Line_Registration {
  Line_Registration() : previous(gx_krx_factory::byte_maker('L')) {
    gx_krx_factory::register_byte('L', &gx_krx_make<Test_Line>);
  }
  ~Line_Registration() { gx_krx_factory::register_byte('L', previous); }
  gx_krx_factory::Maker previous;
};
