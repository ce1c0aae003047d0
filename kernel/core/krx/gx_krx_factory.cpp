#include "kernel/core/krx/gx_krx_factory.h"

#include <map>
#include <mutex>
#include <string>

#include "kernel/core/gx_object.h"

namespace {

struct Table {
  std::mutex mutex;
  gx_krx_factory::Maker bytes[256] = {};
  std::map<std::string, gx_krx_factory::Maker> names;
  std::map<uint16_t, gx_krx_factory::Maker> binaries;
};

// Built on first use, so registrations from any translation unit's static initialisers
// find it ready whatever the order of initialisation.
Table& table() {
  static Table t;
  return t;
}

// The one-byte opcodes of the format: the rows with an object, then the ones that end the
// read with "no object" ('F' 'M' 'R' 'f' 'm' 'p' 'r' 't' 0x8D 0x92).
constexpr uint8_t kFormatBytes[] = {
    0x01, 0x03, 0x04, 0x06, 0x0B, 0x0C, 0x10, 0x11, 0x12, 0x14, 0x18, 0x19, '4', '7', '<',
    '=',  '>',  '?',  '@',  'A',  'B',  'C',  'D',  'E',  'G',  'H',  'I',  'J', 'K', 'L',
    'N',  'O',  'P',  'Q',  'S',  'T',  'U',  'V',  'W',  'X',  'Y',  'Z',  'b', 'd', 'e',
    'h',  'i',  'j',  'l',  'n',  'o',  's',  'u',  'v',  'w',  'x',  'y',  'z', 'F', 'M',
    'R',  'f',  'm',  'p',  'r',  't',  0x8D, 0x92};

}  // namespace

namespace gx_krx_factory {

void register_byte(uint8_t opcode, Maker maker) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.bytes[opcode] = maker;
}

void register_name(const char* name, Maker maker) {
  if (!name) return;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.names[name] = maker;
}

void register_binary(uint16_t id, Maker maker) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.binaries[id] = maker;
}

Maker byte_maker(uint8_t opcode) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.bytes[opcode];
}

Maker name_maker(const char* name) {
  if (!name) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.names.find(name);
  return it == t.names.end() ? nullptr : it->second;
}

Maker binary_maker(uint16_t id) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.binaries.find(id);
  return it == t.binaries.end() ? nullptr : it->second;
}

bool is_format_opcode(uint8_t opcode) {
  for (uint8_t b : kFormatBytes)
    if (b == opcode) return true;
  return false;
}

}  // namespace gx_krx_factory

GX_Krx_Registration::GX_Krx_Registration(uint8_t opcode, gx_krx_factory::Maker maker) {
  gx_krx_factory::register_byte(opcode, maker);
}

GX_Krx_Registration::GX_Krx_Registration(Name_Tag, const char* ascii_name,
                                         gx_krx_factory::Maker maker) {
  gx_krx_factory::register_name(ascii_name, maker);
}

GX_Krx_Registration::GX_Krx_Registration(Binary_Tag, uint16_t id, gx_krx_factory::Maker maker) {
  gx_krx_factory::register_binary(id, maker);
}
