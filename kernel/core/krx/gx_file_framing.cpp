/*
 * Writes and reads the records that frame a KRX file. Static objects run at load time: they hand
 * the header writer to the stream class and enter a maker for each record in the factory, so that
 * a reader can build the right object from an opcode. Reading a header goes from version to
 * preview to reference name, and passes version and name on to the stream and the drawing. The
 * compression marker takes its id from the opcode in materialize and turns decoding on in process,
 * so these must run in that order.
 */
#include "kernel/core/krx/gx_file_framing.h"

#include <atomic>
#include <cstring>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_limits.h"
#include "kernel/core/file/gx_rendition.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_opcode.h"
#include "platform/codec.h"
#include "platform/ui_service.h"

namespace {

// Atomic, so a maker can be exchanged while another thread saves; each header loads it once and
// uses that copy throughout.
std::atomic<GX_File_Header::Preview_Maker> g_preview_maker{nullptr};

GX_Result write_header(GX_File_IO& io) { return GX_File_Header().serialize(io); }

struct Install_Header_Writer {
  Install_Header_Writer() { GX_File_IO::set_header_writer(&write_header); }
} install_header_writer;

// The registered name is the text between '(' and the version letter: of "(KRX VA0475)" it covers
// "KRX V", and materialize goes on with "A0475)".
GX_Krx_Registration reg_krx(GX_Krx_Registration::name, "KRX V", &gx_krx_make<GX_File_Header>);
GX_Krx_Registration reg_jxn(GX_Krx_Registration::name, "JXN V", &gx_krx_make<GX_File_Header>);
GX_Krx_Registration reg_end(GX_Krx_Registration::name, "EndOfKRX", &gx_krx_make<GX_File_End>);
// Three ids share one class. The lambdas capture nothing, which lets them convert to the plain
// function pointer the factory stores.
GX_Krx_Registration reg_marker16(GX_Krx_Registration::binary, 16, [] {
  return std::unique_ptr<GX_Object>(new (std::nothrow) GX_Compression_Marker(16));
});
GX_Krx_Registration reg_marker17(GX_Krx_Registration::binary, 17, [] {
  return std::unique_ptr<GX_Object>(new (std::nothrow) GX_Compression_Marker(17));
});
GX_Krx_Registration reg_marker291(GX_Krx_Registration::binary, 291, [] {
  return std::unique_ptr<GX_Object>(new (std::nothrow) GX_Compression_Marker(291));
});

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Asks whether to open a file of a newer version. Cancel is the default, so a headless
// reader refuses such files.
bool user_accepts_newer_file() {
  static const std::string caption = zy::utf8_to_cp936("文件版本较新!!!");
  int answer = MessageBoxA(nullptr, "KRX file is new version, the applation can't open it! if continue??",
                           caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  // Any answer but OK refuses the file, including the 0 that MessageBoxA returns when it fails.
  return answer == IDOK;
}

}  // namespace

GX_File_Header::Preview_Maker GX_File_Header::set_preview_maker(Preview_Maker maker) {
  return g_preview_maker.exchange(maker);
}

GX_Result GX_File_Header::serialize(GX_File_IO& io) const {
  GX_TRY(io.dump_delayed_drawable());
  char head[13];
  int v = KRX_FORMAT_VERSION;
  std::memcpy(head, "(KRX VA", 7);
  // Cuts the version into four digits: 475 gives 0, 4, 7, 5 and so "(KRX VA0475)". Versions up to
  // 9999 fit.
  head[7] = char('0' + v / 1000 % 10);
  head[8] = char('0' + v / 100 % 10);
  head[9] = char('0' + v / 10 % 10);
  head[10] = char('0' + v % 10);
  head[11] = ')';
  head[12] = '\0';
  GX_TRY(io.write(head));

  std::vector<uint32_t> pixels;
  Preview_Maker maker = g_preview_maker.load();
  // The count must be exactly 150 x 180 = 27000 pixels, because the reader skips width x height x
  // 4 = 108000 bytes on the strength of the two sizes alone. Any other count gives the 0, 0 form.
  bool have_preview = maker && maker(io, pixels) &&
                      pixels.size() == size_t(kPreviewWidth) * size_t(kPreviewHeight);
  if (have_preview) {
    GX_TRY(io.write(int32_t(kPreviewWidth)));
    GX_TRY(io.write(int32_t(kPreviewHeight)));
    for (uint32_t p : pixels)
      GX_TRY(io.write(uint32_t(p & 0xFFFFFF)));
  } else {
    GX_TRY(io.write(int32_t(0)));
    GX_TRY(io.write(int32_t(0)));
  }
  auto* krx = dynamic_cast<GX_Krx_Stream*>(&io);
  // A name is written even for other kinds of stream, as an empty string, because a reader expects
  // one in every version above 463.
  return krx ? krx->ref_name().serialize(io) : GX_String().serialize(io);
}

GX_Result GX_File_Header::materialize(const GX_Opcode&, GX_File_IO& io) {
  char v[6];
  // A file that ends within these six bytes is reported as no KRX file instead of as a wait for
  // more data.
  if (GX_Result r = io.read(6, v)) return r == gx_result::waiting_for_data ? gx_result::not_krx_file : r;
  int32_t version = 0;
  if (!is_digit(v[0])) {
    for (int i = 1; i <= 4; ++i) {
      if (!is_digit(v[i])) return gx_result::not_krx_file;
      // For "A0475)" the value runs through 0, 4, 47 and 475.
      version = version * 10 + (v[i] - '0');
    }
    // Files written before previews existed go on with the compression marker at once.
    uint8_t next = 0;
    GX_TRY(io.read(next));
    // Any byte but '{' is the first one of the width, so it must be back in the stream before the
    // sizes are read.
    GX_TRY(io.put_back(next));
    if (next != '{') {
      int32_t w = 0, h = 0;
      GX_TRY(io.read(w));
      GX_TRY(io.read(h));
      if (w < 0 || h < 0 || w > GX_Krx_Read_Limits::kMaxPreviewSide ||
          h > GX_Krx_Read_Limits::kMaxPreviewSide)
        return gx_result::not_krx_file;
      // The product is taken in 64 bits so that it cannot overflow, and the count is checked
      // before anything is skipped. A 0 x 0 preview skips nothing.
      int64_t n = int64_t(w) * h;
      if (n > 0) {
        if (io.check_count(n, 4) != gx_result::ok) return gx_result::not_krx_file;
        io.skip(int(n * 4));
      }
    }
    io.rendition().set_revision(1, 0);
    // Version 476 would bring up the question; 475 and below pass without it.
    if (version > KRX_FORMAT_VERSION && !user_accepts_newer_file()) return gx_result::not_krx_file;
  } else {
    // The older form looks like "12.34)". Its digits are checked but not kept: every such file
    // counts as version 100, so no preview or reference name is read for it.
    if (!is_digit(v[1]) || v[2] != '.' || !is_digit(v[3]) || !is_digit(v[4]) || v[5] != ')')
      return gx_result::not_krx_file;
    io.rendition().set_revision(1, 0);
    version = 100;
  }
  // The closing parenthesis was taken by the raw six-byte read, so the nesting count has to be
  // lowered by hand.
  io.decrement_paren_count();
  auto* krx = dynamic_cast<GX_Krx_Stream*>(&io);
  if (krx) krx->version_read(version);
  if (io.drawing()) io.drawing()->read_version(version);
  // The name exists from version 464 on. An empty one leaves the names already held by the stream
  // and the drawing as they are.
  if (version > 463) {
    GX_String name;
    GX_TRY(name.materialize(io));
    if (!name.empty()) {
      if (krx) krx->ref_name() = name;
      if (io.drawing()) io.drawing()->ref_name() = name;
    }
  }
  return gx_result::ok;
}

GX_Result GX_File_Header::skip_operand(const GX_Opcode& op, GX_File_IO& io) {
  return op.skip_past_matching_paren(io);
}

GX_Result GX_File_End::serialize(GX_File_IO& io) const {
  if (io.drawing()) io.drawing()->progress().end();
  GX_TRY(io.write_tab_level());
  GX_TRY(io.write("(EndOfKRX)"));
  return io.write("\r\n");
}

// Only moves past the record's end; it is the result of process that stops the reading loop.
GX_Result GX_File_End::materialize(const GX_Opcode& op, GX_File_IO& io) {
  if (io.drawing()) io.drawing()->progress().end();
  return op.skip_past_matching_paren(io);
}

GX_Result GX_File_End::skip_operand(const GX_Opcode& op, GX_File_IO& io) {
  return op.skip_past_matching_paren(io);
}

GX_Result GX_Compression_Marker::serialize(GX_File_IO& io) const {
  if (!io.heuristics().allow_binary_data()) return gx_result::usage_error;
  // The last two bytes are the id, low byte first: 16, 0 is 16. id_ plays no part, so a marker
  // read as 291 is still written as 16.
  const unsigned char marker[7] = {'{', 0, 0, 0, 0, 16, 0};
  return GX_File_IO::default_write(io, 7, marker);
}

GX_Result GX_Compression_Marker::materialize(const GX_Opcode& op, GX_File_IO&) {
  if (op.kind() != GX_Opcode::kind_extended_binary) return gx_result::corrupt_data;
  id_ = op.binary_id();
  return gx_result::ok;
}

GX_Result GX_Compression_Marker::process(GX_File_IO& io) {
  // Tested before the switch, so a second marker leaves the id already in use untouched.
  if (io.data_decompression()) return gx_result::corrupt_data;
  io.set_data_decompression(id_);
  return gx_result::ok;
}
