#pragma once

// The KRX object factory as a registration table: every class that has a file record
// registers the opcode it reads from its own source file, with a static GX_Krx_Registration.
// The table also knows the one-byte opcodes the format defines; such a byte with no class
// registered yet makes no object (gx_result::out_of_memory, "no object"), and a byte outside
// the format is corrupt data.

#include <cstdint>
#include <memory>
#include <new>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_Object;

namespace gx_krx_factory {

using Maker = std::unique_ptr<GX_Object> (*)();

// Registers (or replaces) the maker of a one-byte opcode, of an extended ASCII name (without
// its '('), or of an extended binary id.
ZYKERN_API void register_byte(uint8_t opcode, Maker maker);
ZYKERN_API void register_name(const char* name, Maker maker);
ZYKERN_API void register_binary(uint16_t id, Maker maker);

// The maker for an opcode; null when none is registered.
ZYKERN_API Maker byte_maker(uint8_t opcode);
ZYKERN_API Maker name_maker(const char* name);
ZYKERN_API Maker binary_maker(uint16_t id);
// True for the bytes the file format defines as opcodes (with or without an object).
ZYKERN_API bool is_format_opcode(uint8_t opcode);

}  // namespace gx_krx_factory

// Registers a maker at library load: `static GX_Krx_Registration reg('L', &make_line);`.
struct ZYKERN_API GX_Krx_Registration {
  enum Name_Tag { name };
  enum Binary_Tag { binary };
  GX_Krx_Registration(uint8_t opcode, gx_krx_factory::Maker maker);
  GX_Krx_Registration(Name_Tag, const char* ascii_name, gx_krx_factory::Maker maker);
  GX_Krx_Registration(Binary_Tag, uint16_t id, gx_krx_factory::Maker maker);
};

// A maker that default-constructs T.
template <typename T>
std::unique_ptr<GX_Object> gx_krx_make() {
  return std::unique_ptr<GX_Object>(new (std::nothrow) T());
}
