/*
 * Reads, writes and applies the one-value records of a KRX stream. Three shared bases hold opcode
 * and value and do the stream work; a concrete record adds its opcode, its starting value and an
 * apply() that hands the value to the stream's GX_FIFO_Rendition. Reading takes two steps:
 * materialize() only stores the operand, and process() then changes the state. GX_Byte_Attribute
 * stands apart, since it accepts two opcodes and applies nothing.
 */
#include "kernel/core/krx/gx_rendition_attributes.h"

#include <new>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_opcode.h"

// ---------------------------------------------------------------- shared forms

GX_Result GX_Double_Attribute::serialize(GX_File_IO& io) const {
  // opcode_ is a uint8_t, so the one-byte write is chosen. materialize() does not read it back,
  // because get_opcode() has already taken it from the stream.
  GX_TRY(io.write(opcode_));
  return io.write_double(value_);
}

GX_Result GX_Double_Attribute::materialize(const GX_Opcode&, GX_File_IO& io) {
  return io.read_double(value_);
}

GX_Result GX_Double_Attribute::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  // Without a rendition state the value has nowhere to go. That is a mistake of the calling code,
  // so the result is not corrupt_data.
  if (!state) return gx_result::internal_error;
  apply(*state);
  return gx_result::ok;
}

GX_Result GX_Int_Attribute::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(opcode_));
  return io.write(value_);
}

GX_Result GX_Int_Attribute::materialize(const GX_Opcode&, GX_File_IO& io) { return io.read(value_); }

GX_Result GX_Int_Attribute::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  apply(*state);
  return gx_result::ok;
}

GX_Result GX_Name_Attribute::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(opcode_));
  return name_.serialize(io);
}

GX_Result GX_Name_Attribute::materialize(const GX_Opcode&, GX_File_IO& io) {
  // Read into a local first, so a failed read leaves name_ as it was.
  GX_String read;
  GX_TRY(read.materialize(io));
  name_ = read;
  return gx_result::ok;
}

GX_Result GX_Name_Attribute::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = io.fifo_rendition();
  if (!state) return gx_result::internal_error;
  // The converted text lives only until this function returns; the pointer given to apply() is
  // good no longer than that.
  std::string text = name_.to_cp936();
  apply(*state, text.c_str());
  return gx_result::ok;
}

// ---------------------------------------------------------------- the records

#define GX_DEFINE_DOUBLE_ATTRIBUTE(Class, Opcode, Default, Apply)         \
  Class::Class() : GX_Double_Attribute(Opcode, Default) {}                \
  Class::Class(double v) : GX_Double_Attribute(Opcode, v) {}              \
  void Class::apply(GX_FIFO_Rendition& state) const { Apply; }            \
  namespace {                                                             \
  GX_Krx_Registration reg_##Class(Opcode, &gx_krx_make<Class>);           \
  }

// Apply is pasted as text into apply(), so it must use the parameter name state. The registration
// is a namespace-scope object whose constructor enters the maker under the opcode during static
// initialisation; ## gives each class its own variable name.
#define GX_DEFINE_INT_ATTRIBUTE(Class, Opcode, Apply)                     \
  Class::Class() : GX_Int_Attribute(Opcode, 0) {}                         \
  Class::Class(int32_t v) : GX_Int_Attribute(Opcode, v) {}                \
  void Class::apply(GX_FIFO_Rendition& state) const { Apply; }            \
  namespace {                                                             \
  GX_Krx_Registration reg_##Class(Opcode, &gx_krx_make<Class>);           \
  }

// Inside apply() the parameter name hides the name() accessor, so the Apply text uses the
// converted string and not the GX_String.
#define GX_DEFINE_NAME_ATTRIBUTE(Class, Opcode, Apply)                            \
  Class::Class() : GX_Name_Attribute(Opcode) {}                                   \
  Class::Class(const char* n) : GX_Name_Attribute(Opcode) { name() = n; }         \
  void Class::apply(GX_FIFO_Rendition& state, const char* name) const { Apply; }  \
  namespace {                                                                     \
  GX_Krx_Registration reg_##Class(Opcode, &gx_krx_make<Class>);                   \
  }

// Case matters in these opcodes: 'h' is the display width and 'H' the text height, 'j' the width
// and 'J' the block name. GX_Long_Attribute passes (void)state, so its value is read and then
// dropped.
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Line_Scale, 'i', 1.0, state.line_scale(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Width, 'j', 0.0, state.width(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Thickness, 'n', 0.0, state.thickness(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Font_Height_Option, 'H', 0.0, state.text_heigh(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Font_Width_Option, 'K', 0.0, state.text_width_scale(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Font_Oblique_Option, 'A', 0.0, state.font_oblique_angle(value()))
GX_DEFINE_DOUBLE_ATTRIBUTE(GX_Font_Angle_Option, 'd', 0.0, state.text_angle(value()))

GX_DEFINE_INT_ATTRIBUTE(GX_Display_Width, 'h', state.display_width(value()))
GX_DEFINE_INT_ATTRIBUTE(GX_Font_Align_Option, 'b', state.text_flag(value()))
GX_DEFINE_INT_ATTRIBUTE(GX_Font_Style_Option, 'o', state.font_flag(value()))
GX_DEFINE_INT_ATTRIBUTE(GX_Long_Attribute, 'C', (void)state)

GX_DEFINE_NAME_ATTRIBUTE(GX_Font_File_Option, 0x06, state.font_name(name))
GX_DEFINE_NAME_ATTRIBUTE(GX_Big_Font_File_Option, 0x0C, state.big_font_name(name))
GX_DEFINE_NAME_ATTRIBUTE(GX_Text_Style_Name, 'w', state.text_style_name(name))
GX_DEFINE_NAME_ATTRIBUTE(GX_Block_Name, 'J', state.block_name(name))

// ---------------------------------------------------------------- byte attribute

std::unique_ptr<GX_Object> GX_Byte_Attribute::make() {
  // The constructor is private, so the general gx_krx_make cannot build this class. A failed
  // allocation gives null, which object_shell() reports as out_of_memory.
  return std::unique_ptr<GX_Object>(new (std::nothrow) GX_Byte_Attribute());
}

namespace {
GX_Krx_Registration reg_byte_attribute(0x04, &GX_Byte_Attribute::make);
}

GX_Result GX_Byte_Attribute::serialize(GX_File_IO& io) const {
  // The cast is needed to write one byte, as a plain 0x04 is an int. A record read from 'F' is
  // written in this form too.
  GX_TRY(io.write(uint8_t(0x04)));
  return io.write(value_);
}

GX_Result GX_Byte_Attribute::materialize(const GX_Opcode& op, GX_File_IO& io) {
  // byte() is just the first token character, so it means an opcode only for the single-byte kind.
  if (op.kind() != GX_Opcode::kind_single_byte) return gx_result::corrupt_data;
  if (op.byte() == 0x04) return io.read(value_);
  // 'F' has no operand; reading one here would swallow the first byte of the next opcode.
  if (op.byte() == 'F') return gx_result::ok;
  return gx_result::corrupt_data;
}
