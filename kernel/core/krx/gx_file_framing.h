#pragma once

// The three framing records of a KRX file: the header (format version, preview picture,
// reference name), the end record "(EndOfKRX)" and the compression marker that opens the
// compressed section. None is kept by a drawing; they own nothing but their own values.

#include <cstdint>
#include <vector>

#include "kernel/core/gx_object.h"
#include "kernel/zykern_export.h"

// The format version this kernel writes.
constexpr int32_t KRX_FORMAT_VERSION = 475;

class ZYKERN_API GX_File_Header : public GX_Attribute {
 public:
  static constexpr int kPreviewWidth = 150;
  static constexpr int kPreviewHeight = 180;

  // Draws the preview of the stream's drawing: fills `pixels` with kPreviewWidth x
  // kPreviewHeight values 0x00BBGGRR, rows from the top. False when there is nothing to draw
  // with (no window, no renderer) or the drawing has no extent; the file then carries the
  // no-preview form. Installed by the display layer; without one every save has no preview.
  using Preview_Maker = bool (*)(GX_File_IO& io, std::vector<uint32_t>& pixels);
  static Preview_Maker set_preview_maker(Preview_Maker maker);

  GX_Type object_type() const override { return gx_id::type_framing; }
  GX_ID object_id() const override { return gx_id::id_file_header; }
  // "(KRX V", 'A', the version in four digits, ')', the preview (or 0, 0) and the reference
  // name. Written plain by GX_File_IO::open in write mode.
  GX_Result serialize(GX_File_IO& io) const override;
  // Reads the version and skips the preview; the version digits and the preview size are
  // checked (gx_result::not_krx_file otherwise). A newer file is refused unless the user
  // agrees to go on (headless: refused).
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result skip_operand(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
};

class ZYKERN_API GX_File_End : public GX_Attribute {
 public:
  GX_Type object_type() const override { return gx_id::type_framing; }
  GX_ID object_id() const override { return gx_id::id_file_end; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result skip_operand(const GX_Opcode& op, GX_File_IO& io) override;
  // Ends the reading loop: gx_result::end_of_file_record.
  GX_Result process(GX_File_IO&) override { return gx_result::end_of_file_record; }
};

class ZYKERN_API GX_Compression_Marker : public GX_Attribute {
 public:
  explicit GX_Compression_Marker(uint16_t id = 16) : id_(id) {}
  uint16_t id() const { return id_; }
  GX_Type object_type() const override { return gx_id::type_compressed; }
  GX_ID object_id() const override { return gx_id::id_compression_marker; }
  // '{', 32-bit 0, the 16-bit id 16, plain; usage_error when binary data is not allowed.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result skip_operand(const GX_Opcode&, GX_File_IO&) override {
    return gx_result::corrupt_data;
  }
  // Switches the stream to decoding; a second marker in one file is damage.
  GX_Result process(GX_File_IO& io) override;

 private:
  uint16_t id_;
};
