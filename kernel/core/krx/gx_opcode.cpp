/*
 * Reads KRX opcodes through a small state machine and turns a finished opcode into an empty kernel
 * object. get_opcode() keeps its place in stage_, token_ and length_, so a read that stopped
 * part-way must be continued on the same GX_Opcode. The set_ functions fill the same token layout
 * without a stream, and object_shell() looks only at kind_ and token_, so it serves both sources
 * alike. The caller then lets the new object read its operands.
 */
#include "kernel/core/krx/gx_opcode.h"

#include <cstring>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/krx/gx_krx_factory.h"

void GX_Opcode::reset() {
  length_ = 0;
  std::memset(token_, 0, sizeof token_);
  kind_ = kind_single_byte;
  stage_ = stage_new;
  paren_level_ = 0;
}

bool GX_Opcode::is_legal_opcode_character(char c) {
  // Where char is signed, bytes from 0x80 up would be negative; as unsigned they lie above 0x7A
  // and are refused. The gap at 0x28 and 0x29 is the two parentheses, which end a name.
  auto u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x27) || (u >= 0x2A && u <= 0x7A);
}

bool GX_Opcode::is_opcode_terminator(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '(' || c == ')';
}

int32_t GX_Opcode::binary_size() const {
  if (kind_ != kind_extended_binary) return 0;
  auto b = reinterpret_cast<const unsigned char*>(token_);
  // Low byte first: 2C 01 00 00 gives 300. Each byte is widened before the shift so that a high
  // byte of 0x80 or more does not shift into the sign bit of an int.
  return static_cast<int32_t>(uint32_t(b[1]) | (uint32_t(b[2]) << 8) | (uint32_t(b[3]) << 16) |
                              (uint32_t(b[4]) << 24));
}

uint16_t GX_Opcode::binary_id() const {
  if (kind_ != kind_extended_binary) return 0;
  auto b = reinterpret_cast<const unsigned char*>(token_);
  return static_cast<uint16_t>(b[5] | (b[6] << 8));
}

void GX_Opcode::set_single_byte(uint8_t b) {
  reset();
  token_[0] = static_cast<char>(b);
  length_ = 1;
}

void GX_Opcode::set_extended_ascii(const char* name_with_paren, int32_t paren_level) {
  reset();
  kind_ = kind_extended_ascii;
  if (name_with_paren) {
    size_t n = std::strlen(name_with_paren);
    // A longer name is cut to 40 characters. token_ has 41 bytes, all zeroed by reset(), so the
    // text stays terminated.
    if (n > kMaxToken) n = kMaxToken;
    std::memcpy(token_, name_with_paren, n);
    length_ = static_cast<int32_t>(n);
  }
  paren_level_ = paren_level;
}

void GX_Opcode::set_extended_binary(int32_t size, uint16_t id) {
  reset();
  kind_ = kind_extended_binary;
  token_[0] = '{';
  for (int i = 0; i < 4; ++i) token_[1 + i] = static_cast<char>(uint32_t(size) >> (8 * i));
  token_[5] = static_cast<char>(id & 0xFF);
  token_[6] = static_cast<char>(id >> 8);
  length_ = 7;
}

GX_Result GX_Opcode::get_opcode(GX_File_IO& io, char allow_word) {
  if (!io.have_read_first_opcode()) {
    char head[6];
    // Too short to hold the header is no KRX file either.
    if (io.read(6, head) != gx_result::ok) return gx_result::not_krx_file;
    if (std::memcmp(head, "(KRX V", 6) != 0 && std::memcmp(head, "(JXN V", 6) != 0)
      return gx_result::not_krx_file;
    reset();
    std::memcpy(token_, head, 6);
    length_ = 6;
    kind_ = kind_extended_ascii;
    // The level is taken before this '(' is counted: if the count was 0, the opcode keeps 0 and
    // the stream goes to 1.
    paren_level_ = io.paren_count();
    io.increment_paren_count();
    io.set_have_read_first_opcode(1);
    return gx_result::ok;
  }
  if (stage_ == stage_new) {
    // Taken once per opcode; a continued call starts at a later stage and leaves it alone.
    paren_level_ = io.paren_count();
    stage_ = stage_white;
  }
  if (stage_ == stage_white) {
    GX_TRY(io.eat_whitespace());
    stage_ = stage_first;
  }
  if (stage_ == stage_first) {
    char c = 0;
    GX_TRY(io.read(c));
    // Clears what an earlier, longer token left behind.
    std::memset(token_, 0, sizeof token_);
    token_[0] = c;
    length_ = 1;
    if (c == '(') {
      kind_ = kind_extended_ascii;
      io.increment_paren_count();
      stage_ = stage_rest;
    } else if (c == '{') {
      kind_ = kind_extended_binary;
      stage_ = stage_rest;
    } else if (c == ')') {
      if (!allow_word) {
        stage_ = stage_new;
        return gx_result::corrupt_data;
      }
      unsigned char u = ')';
      // The ')' stays in the stream and the paren count is untouched, so a close opcode has an
      // empty token.
      GX_TRY(io.put_back(u));
      kind_ = kind_close;
      token_[0] = '\0';
      length_ = 0;
      stage_ = stage_new;
      return gx_result::ok;
    } else if (allow_word) {
      kind_ = kind_bare_word;
      stage_ = stage_rest;
    } else {
      kind_ = kind_single_byte;
      stage_ = stage_new;
      return gx_result::ok;
    }
  }
  if (stage_ != stage_rest) return gx_result::internal_error;
  if (kind_ == kind_extended_binary) {
    char rest[6];
    GX_TRY(io.read(6, rest));
    // Size and id enter token_ only after all six bytes were read, at the offsets binary_size()
    // and binary_id() use.
    std::memcpy(token_ + 1, rest, 6);
    length_ = 7;
    stage_ = stage_new;
    return gx_result::ok;
  }
  for (;;) {
    char c = 0;
    // Characters are stored as they come, so after a failed read the next call goes on behind the
    // last one.
    GX_TRY(io.read(c));
    if (is_legal_opcode_character(c)) {
      if (length_ >= kMaxToken) {
        stage_ = stage_new;
        return gx_result::corrupt_data;
      }
      token_[length_++] = c;
      continue;
    }
    if (is_opcode_terminator(c)) {
      unsigned char u = static_cast<unsigned char>(c);
      // The terminator belongs to what follows; a '(' or ')' lost here would upset the nesting.
      GX_TRY(io.put_back(u));
      token_[length_] = '\0';
      stage_ = stage_new;
      return gx_result::ok;
    }
    stage_ = stage_new;
    return gx_result::corrupt_data;
  }
}

GX_Result GX_Opcode::object_shell(GX_File_IO&, std::unique_ptr<GX_Object>& out) const {
  out.reset();
  gx_krx_factory::Maker maker = nullptr;
  switch (kind_) {
    case kind_single_byte:
      maker = gx_krx_factory::byte_maker(byte());
      // A byte that is_format_opcode() accepts but that has no maker is told apart from an unknown
      // byte, which means corrupt data.
      if (!maker)
        return gx_krx_factory::is_format_opcode(byte()) ? gx_result::out_of_memory
                                                        : gx_result::corrupt_data;
      break;
    case kind_extended_ascii:
      // The name is looked up without its '(', so the file header is found as "KRX V" or "JXN V".
      maker = gx_krx_factory::name_maker(token_ + 1);
      break;
    case kind_extended_binary:
      maker = gx_krx_factory::binary_maker(binary_id());
      break;
    // Bare words and close opcodes stand for no object.
    default:
      return gx_result::internal_error;
  }
  if (!maker) return gx_result::out_of_memory;
  out = maker();
  return out ? gx_result::ok : gx_result::out_of_memory;
}

GX_Result GX_Opcode::skip_past_matching_paren(GX_File_IO& io) const {
  return io.skip_past_matching_paren(paren_level_);
}
