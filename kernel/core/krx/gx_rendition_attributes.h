#pragma once

// The small attribute records of a KRX stream: each carries one value, written only when it
// changes (see GX_FIFO_Rendition), and applied to the stream's rendition state when read.
// The reader deletes them after processing; none joins a drawing list. They own nothing.
//
//   line scale 'i', width 'j', thickness 'n'            double
//   display width 'h'                                   32-bit
//   byte attribute 0x04                                 one byte, read and not applied
//   text height 'H', width factor 'K', angle 'd',
//   oblique angle 'A'                                   double
//   text flag 'b', font flag 'o', long attribute 'C'    32-bit
//   font file 0x06, big-font file 0x0C, text style
//   name 'w', block name 'J'                            name (32-bit length and bytes)

#include <cstdint>
#include <memory>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"

class GX_FIFO_Rendition;

// A record whose operand is one double.
class ZYKERN_API GX_Double_Attribute : public GX_Attribute {
 public:
  double value() const { return value_; }
  void value(double v) { value_ = v; }
  GX_Result serialize(GX_File_IO& io) const override;
  // Reads the 8-byte operand; the opcode is not examined.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

 protected:
  GX_Double_Attribute(uint8_t opcode, double v) : opcode_(opcode), value_(v) {}
  GX_Double_Attribute(const GX_Double_Attribute& o) = default;
  GX_Double_Attribute& operator=(const GX_Double_Attribute& o) {
    value_ = o.value_;
    return *this;
  }
  virtual void apply(GX_FIFO_Rendition& state) const = 0;

 private:
  uint8_t opcode_;
  double value_;
};

// A record whose operand is one 32-bit value.
class ZYKERN_API GX_Int_Attribute : public GX_Attribute {
 public:
  int32_t value() const { return value_; }
  void value(int32_t v) { value_ = v; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

 protected:
  GX_Int_Attribute(uint8_t opcode, int32_t v) : opcode_(opcode), value_(v) {}
  GX_Int_Attribute(const GX_Int_Attribute& o) = default;
  GX_Int_Attribute& operator=(const GX_Int_Attribute& o) {
    value_ = o.value_;
    return *this;
  }
  virtual void apply(GX_FIFO_Rendition& state) const = 0;

 private:
  uint8_t opcode_;
  int32_t value_;
};

// A record whose operand is a name (GX_String file form).
class ZYKERN_API GX_Name_Attribute : public GX_Attribute {
 public:
  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

 protected:
  explicit GX_Name_Attribute(uint8_t opcode) : opcode_(opcode) {}
  GX_Name_Attribute(const GX_Name_Attribute& o) = default;
  GX_Name_Attribute& operator=(const GX_Name_Attribute& o) {
    name_ = o.name_;
    return *this;
  }
  virtual void apply(GX_FIFO_Rendition& state, const char* name) const = 0;

 private:
  uint8_t opcode_;
  GX_String name_;
};

#define GX_DECLARE_DOUBLE_ATTRIBUTE(Class, Id, Default)                          \
  class ZYKERN_API Class : public GX_Double_Attribute {                          \
   public:                                                                       \
    Class();                                                                     \
    explicit Class(double v);                                                    \
    GX_ID object_id() const override { return gx_id::Id; }                       \
                                                                                 \
   protected:                                                                    \
    void apply(GX_FIFO_Rendition& state) const override;                         \
  };

#define GX_DECLARE_INT_ATTRIBUTE(Class, Id)                                      \
  class ZYKERN_API Class : public GX_Int_Attribute {                             \
   public:                                                                       \
    Class();                                                                     \
    explicit Class(int32_t v);                                                   \
    GX_ID object_id() const override { return gx_id::Id; }                       \
                                                                                 \
   protected:                                                                    \
    void apply(GX_FIFO_Rendition& state) const override;                         \
  };

#define GX_DECLARE_NAME_ATTRIBUTE(Class, Id)                                     \
  class ZYKERN_API Class : public GX_Name_Attribute {                            \
   public:                                                                       \
    Class();                                                                     \
    explicit Class(const char* name);                                            \
    GX_ID object_id() const override { return gx_id::Id; }                       \
                                                                                 \
   protected:                                                                    \
    void apply(GX_FIFO_Rendition& state, const char* name) const override;       \
  };

// Line scale (default 1.0), width and thickness (default 0.0).
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Line_Scale, id_line_scale, 1.0)
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Width, id_width, 0.0)
// Thickness is applied on reading, so entities keep the thickness they were written with.
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Thickness, id_thickness, 0.0)
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Font_Height_Option, id_font_height_option, 0.0)
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Font_Width_Option, id_font_width_option, 0.0)
// The oblique angle is applied on reading, as the writer meant.
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Font_Oblique_Option, id_font_oblique_option, 0.0)
GX_DECLARE_DOUBLE_ATTRIBUTE(GX_Font_Angle_Option, id_font_angle_option, 0.0)

GX_DECLARE_INT_ATTRIBUTE(GX_Display_Width, id_display_width)
GX_DECLARE_INT_ATTRIBUTE(GX_Font_Align_Option, id_font_align_option)
GX_DECLARE_INT_ATTRIBUTE(GX_Font_Style_Option, id_font_style_option)
// Read and ignored.
GX_DECLARE_INT_ATTRIBUTE(GX_Long_Attribute, id_long_attribute)

GX_DECLARE_NAME_ATTRIBUTE(GX_Font_File_Option, id_font_file_option)
GX_DECLARE_NAME_ATTRIBUTE(GX_Big_Font_File_Option, id_big_font_file_option)
GX_DECLARE_NAME_ATTRIBUTE(GX_Text_Style_Name, id_text_style_name)
GX_DECLARE_NAME_ATTRIBUTE(GX_Block_Name, id_block_name)

#undef GX_DECLARE_DOUBLE_ATTRIBUTE
#undef GX_DECLARE_INT_ATTRIBUTE
#undef GX_DECLARE_NAME_ATTRIBUTE

// One byte of the older files (opcode 0x04, or 'F' with no operand). Only the factory makes
// it; its byte has no reader in the kernel and is not applied.
class ZYKERN_API GX_Byte_Attribute : public GX_Attribute {
 public:
  uint8_t value() const { return value_; }
  GX_ID object_id() const override { return gx_id::id_byte_attribute; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result skip_operand(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }

  static std::unique_ptr<GX_Object> make();

 private:
  GX_Byte_Attribute() = default;
  uint8_t value_ = 0;
};
