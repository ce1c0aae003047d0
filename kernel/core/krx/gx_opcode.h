#pragma once

// GX_Opcode: the opcode being read from a KRX stream and the object factory that turns it into
// a kernel object. Three opcode forms exist: a single byte, an extended ASCII name of the
// older notation ("(Name" ... ")") and an extended binary block ('{', 32-bit size, 16-bit id).
// The opcode owns nothing; the object it makes belongs to the caller.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Object;

class ZYKERN_API GX_Opcode {
 public:
  enum Kind : int32_t {
    kind_single_byte = 0,
    kind_extended_ascii = 1,
    kind_extended_binary = 2,
    kind_bare_word = 3,
    kind_close = 4,
  };
  // Longest token: '(' and 39 name characters.
  static constexpr int kMaxToken = 40;

  GX_Opcode() { reset(); }

  // Reads the next opcode. The first opcode of a stream must be the file header token
  // "(KRX V" or "(JXN V" (anything else gives gx_result::not_krx_file). With allow_word set a
  // ')' is a close opcode and another byte starts a bare word. An interrupted read continues
  // on the next call.
  GX_Result get_opcode(GX_File_IO& io, char allow_word);
  // Makes the object registered for this opcode (see gx_krx_factory.h). out is null unless
  // the result is ok.
  GX_Result object_shell(GX_File_IO& io, std::unique_ptr<GX_Object>& out) const;
  // Skips the operands of an extended ASCII opcode up to its matching ')'.
  GX_Result skip_past_matching_paren(GX_File_IO& io) const;

  static bool is_legal_opcode_character(char c);
  static bool is_opcode_terminator(char c);

  Kind kind() const { return kind_; }
  int32_t length() const { return length_; }
  const char* token() const { return token_; }
  // The byte of a single-byte opcode.
  uint8_t byte() const { return static_cast<uint8_t>(token_[0]); }
  // Of an extended binary opcode: the size field (bytes after it up to and including the
  // closing '}') and the 16-bit id.
  int32_t binary_size() const;
  uint16_t binary_id() const;
  int32_t paren_level() const { return paren_level_; }

  // Forms an opcode without reading, for objects asked to read or skip a given record.
  void set_single_byte(uint8_t b);
  void set_extended_ascii(const char* name_with_paren, int32_t paren_level);
  void set_extended_binary(int32_t size, uint16_t id);
  void reset();

 private:
  enum Stage : int32_t { stage_new = 1, stage_white = 2, stage_first = 3, stage_rest = 4 };

  int32_t length_ = 0;
  char token_[kMaxToken + 1];
  Kind kind_ = kind_single_byte;
  Stage stage_ = stage_new;
  int32_t paren_level_ = 0;
};
