#pragma once

// GX_File_IO: the byte stream of a KRX drawing file. It owns the open file, the compression
// layer, the put-back queue, the textual token reader of the older parenthesised notation and
// every primitive byte form that objects use in serialize and materialize. Multi-byte values
// are little-endian; doubles are IEEE binary64.
//
// Ownership: owns the file handle, the compressor and decompressor, the current rendition,
// the current object (until the reader keeps it) and the delayed drawable. Borrows the
// drawing, block, operation, rendition state and opcode it is pointed at.
//
// Errors are sticky: the first failing write, and the first hard read failure (anything but
// gx_result::waiting_for_data), is kept in error(); every later operation of the same kind
// returns it without touching the file. A file opened for writing is written to a temporary
// file in the same folder and renamed over the target only by a close in which every write,
// the flush and the close of the file succeeded; otherwise the target is left as it was.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/core/file/gx_byte_queue.h"
#include "kernel/core/file/gx_krx_limits.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_rgb.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Block;
class GX_Color;
class GX_Compressor;
class GX_Decompressor;
class GX_Drawing;
class GX_FIFO_Rendition;
class GX_Object;
class GX_Opcode;
class GX_Operation;
class GX_Rendition;
class Zy_Loop;
class Zy_Pt_List;
class Zy_Pt_Set;
class Zy_Pt_Sets;
class Zy_Rect;

// A point and a box in integer logical units, as the older notation's readers name them.
struct GX_Logical_Point {
  int32_t x = 0;
  int32_t y = 0;
};
struct GX_Logical_Box {
  GX_Logical_Point min;
  GX_Logical_Point max;
};

// The writer's options of a stream.
class ZYKERN_API GX_File_Heuristics {
 public:
  // While true every write passes through the LZ compressor.
  bool allow_data_compression() const { return allow_data_compression_; }
  void set_allow_data_compression(bool on) { allow_data_compression_ = on; }
  // Binary forms (colour maps, wide strings, the compression marker); false selects the
  // textual forms with line breaks and indentation.
  bool allow_binary_data() const { return allow_binary_data_; }
  void set_allow_binary_data(bool on) { allow_binary_data_ = on; }
  // Revision the writer targets; 36 and below seed compression without its keyword text.
  int32_t target_version() const { return target_version_; }
  void set_target_version(int32_t v) { target_version_ = v; }

 private:
  bool allow_data_compression_ = false;
  bool allow_binary_data_ = true;
  int32_t target_version_ = 100;
};

class ZYKERN_API GX_File_IO {
 public:
  enum GX_File_mode : int32_t { File_Closed = 0, File_Read = 1, File_Write = 2 };

  // Writes the file header when a stream is opened for writing; set once by the file
  // structure code. Without one, open writes nothing.
  using Header_Writer = GX_Result (*)(GX_File_IO&);
  static void set_header_writer(Header_Writer writer);
  static Header_Writer header_writer() { return header_writer_; }

  GX_File_IO();
  virtual ~GX_File_IO();
  GX_File_IO(const GX_File_IO&) = delete;
  GX_File_IO& operator=(const GX_File_IO&) = delete;

  // ---- Associations and state ----
  GX_Drawing* drawing() const { return drawing_; }
  void drawing(GX_Drawing* d) { drawing_ = d; }
  GX_Block* block() const { return block_; }
  void block(GX_Block* b) { block_ = b; }
  GX_Operation* op() const { return op_; }
  void op(GX_Operation* o) { op_ = o; }
  GX_File_mode file_mode() const { return file_mode_; }
  void set_file_mode(GX_File_mode m) { file_mode_ = m; }
  // The attribute state shared by writer and reader (borrowed; set by its owner).
  GX_FIFO_Rendition* fifo_rendition() const { return fifo_rendition_; }
  void set_fifo_rendition(GX_FIFO_Rendition* r) { fifo_rendition_ = r; }
  // The opcode being read (borrowed; set by the object reader).
  GX_Opcode* opcode() const { return opcode_; }
  void set_opcode(GX_Opcode* o) { opcode_ = o; }
  GX_Rendition& rendition() { return *current_rendition_; }
  GX_Rendition& desired_rendition() { return *desired_rendition_; }
  GX_File_Heuristics& heuristics() { return heuristics_; }
  const GX_File_Heuristics& heuristics() const { return heuristics_; }

  // The object made for the current opcode; the stream owns it until release_object().
  GX_Object* object() const { return current_object_.get(); }
  GX_Object* current_object() const { return current_object_.get(); }
  void set_object(std::unique_ptr<GX_Object> obj);
  // Hands the current object to the caller (a table or list that keeps it).
  std::unique_ptr<GX_Object> release_object();

  bool save_ref_file() const { return save_ref_file_; }
  void save_ref_file(bool on) { save_ref_file_ = on; }
  char have_read_first_opcode() const { return have_read_first_opcode_; }
  void set_have_read_first_opcode(char c) { have_read_first_opcode_ = c; }
  int paren_count() const { return paren_count_; }
  void set_paren_count(int n) { paren_count_ = n; }
  int increment_paren_count() { return ++paren_count_; }
  int decrement_paren_count() { return --paren_count_; }
  int tab_level() const { return tab_level_; }
  void set_tab_level(int n) { tab_level_ = n; }
  int increment_tab_level() { return ++tab_level_; }
  int decrement_tab_level() { return --tab_level_; }
  // Incarnation numbers for colour maps built from stream data: 1, 2, ...
  int next_incarnation() { return next_incarnation_++; }
  // A drawable waiting to be merged with the next one (owned; no reader stores one yet).
  GX_Object* delayed_drawable() const { return delayed_drawable_.get(); }
  void set_delayed_drawable(std::unique_ptr<GX_Object> d, bool keep = false);
  // The standard-library FILE* of the open file (stored as given; the stream closes it).
  void* stream_user_data() const { return handle_; }
  void set_stream_user_data(void* handle);
  // Takes every byte a record writes in place of a file: no file, no compression, the same
  // bytes a file would get. For records looked at in memory only (hashed, measured).
  class Byte_Sink {
   public:
    virtual void take(const void* bytes, size_t n) = 0;

   protected:
    ~Byte_Sink() = default;
  };
  // Borrowed; while set, writes go to it alone. nullptr gives the file back.
  void set_byte_sink(Byte_Sink* sink) { sink_ = sink; }
  // 0 while plain data is read; otherwise the id of the compression marker read (16, 17, 291).
  int data_decompression() const { return data_decompression_; }
  void set_data_decompression(int id) { data_decompression_ = id; }
  int object_count() const { return object_count_; }
  int increment_object_count() { return ++object_count_; }
  int64_t logical_position() const { return logical_position_; }
  int64_t opcode_start() const { return opcode_start_; }
  void set_opcode_start(int64_t p) { opcode_start_ = p; }
  int toolkit_major_revision() const { return 1; }
  int toolkit_minor_revision() const { return 0; }
  int toolkit_decimal_revision() const { return 100; }

  // Name of the file opened by open(), in the kernel's 8-bit code page.
  const std::string& file_name() const { return file_name_; }
  void set_file_name(std::string_view name) { file_name_ = name; }
  // The last point written or read by the relative position form; the file structure sets
  // it to (0, 0, 0) at the start of every save and load.
  const Zy_Pt& file_position() const { return file_position_; }
  void set_file_position(const Zy_Pt& p) { file_position_ = p; }

  // The sticky error (gx_result::ok when none).
  GX_Result error() const { return error_; }
  // Marks the stream failed with `r` unless it already failed: an object that could not be
  // written leaves the file incomplete, so close must discard it and keep the old file.
  void fail(GX_Result r) {
    if (error_ == gx_result::ok && r != gx_result::ok) error_ = r;
  }

  // ---- Opening and closing ----
  // Resets the per-file state and opens file_name() in file_mode(); in write mode also writes
  // the header through the registered header writer.
  GX_Result open();
  // Ends the file. In write mode: stops compression, appends the end text, flushes and closes
  // the file and only then replaces the target. The result is the first failure of all that
  // (or of any earlier write), so a failed save is never reported as success.
  GX_Result close();

  // The file callbacks over the FILE* handle.
  static GX_Result default_open(GX_File_IO& io);
  static GX_Result default_close(GX_File_IO& io);
  static GX_Result default_read(GX_File_IO& io, int n, int& got, void* buffer);
  static GX_Result default_write(GX_File_IO& io, int n, const void* bytes);
  static GX_Result default_seek(GX_File_IO& io, int n, int& done);

  // ---- Writing (each returns the first failure; nothing is written after one) ----
  GX_Result write(uint8_t v);
  GX_Result write(char v) { return write(static_cast<uint8_t>(v)); }
  GX_Result write(int16_t v);
  GX_Result write(uint16_t v);
  GX_Result write(int32_t v);
  GX_Result write(uint32_t v);
  GX_Result write_double(double v);
  GX_Result write(int n, const unsigned char* bytes);
  GX_Result write(int n, const char16_t* units);
  GX_Result write(const char* text);
  // Counts of 1..65791: below 256 one byte, else 0 and the 16-bit count - 256. Other counts
  // cannot be represented (0 would read back as the escape) and give usage_error.
  GX_Result write_count(int n);
  // x and y relative to file_position(), z absolute; p becomes the file position.
  GX_Result write_position(const Zy_Pt& p);
  // n points as absolute doubles; the file position is not touched.
  GX_Result write(int n, const Zy_Pt* points);
  GX_Result write(const Zy_Rect& rect);
  // 32-bit node count, then per node its position and 32-bit value.
  GX_Result write(const Zy_Pt_List& list);
  // 32-bit point count, then the positions.
  GX_Result write(const Zy_Pt_Set& set);
  // 32-bit set count, closed byte, the per-set counts, then every position.
  GX_Result write(const Zy_Pt_Sets& sets);
  // 32-bit edge count, closed byte, per edge its position and value, then 1 and the
  // rectangle when the loop has one, else 0.
  GX_Result write(const Zy_Loop& loop);
  // Red, green, blue, alpha.
  GX_Result write(GX_RGBA32 c);

  // Textual forms of the older notation; numbers never depend on the process locale.
  GX_Result write_ascii(int32_t v);
  GX_Result write_ascii(double v);
  // Red, green, blue and alpha in decimal, separated by commas.
  GX_Result write_ascii(GX_RGBA32 c);
  GX_Result write_hex(uint8_t v);
  GX_Result write_hex(int n, const unsigned char* bytes);
  // Bare when force is 0 and the text needs no quoting, else between single quotes with
  // quote and backslash escaped; a null or empty text is ''.
  GX_Result write_quoted_string(const char* text, char force);
  // Binary: '{', 32-bit unit count, the units, '}'. Textual: '"', four hex digits per unit, '"'.
  GX_Result write_quoted_string(const char16_t* text);
  GX_Result write_tab_level();
  GX_Result write_geom_tab_level();

  // ---- Reading (each returns a result; the value is stored only on success) ----
  // Reads exactly n bytes. When the data ends first the bytes that came are kept queued for
  // the next read and the result is waiting_for_data.
  GX_Result read(int n, void* buffer);
  GX_Result read(int n, unsigned char* bytes) { return read(n, static_cast<void*>(bytes)); }
  GX_Result read(int n, char* bytes) { return read(n, static_cast<void*>(bytes)); }
  GX_Result read(uint8_t& v);
  GX_Result read(char& v);
  GX_Result read(int16_t& v);
  GX_Result read(uint16_t& v);
  GX_Result read(int32_t& v);
  GX_Result read(uint32_t& v);
  // The unsigned-long form of the older interface: two bytes into the low half of v, the
  // high half left as it was. No record of the format reads through it; every 32-bit field
  // is read with the four-byte forms above.
  GX_Result read(unsigned long& v);
  GX_Result read_double(double& v);
  // The count form of write_count; an interrupted read continues on the next call.
  GX_Result read_count(int32_t& n);
  GX_Result read_position(Zy_Pt& p);
  GX_Result read(int n, Zy_Pt* points);
  GX_Result read(Zy_Rect& rect);
  // The forms written above. Counts are checked against the data left before anything is
  // allocated; a negative count also reports the damaged file to the user. The target is
  // replaced only when the whole record was read.
  GX_Result read(Zy_Pt_List& list);
  GX_Result read(Zy_Pt_Set& set);
  GX_Result read(Zy_Pt_Sets& sets);
  GX_Result read(Zy_Loop& loop);
  GX_Result read(GX_RGBA32& c);
  // One token of the older notation (see the .cpp); text receives a NUL-terminated copy.
  GX_Result read(std::unique_ptr<char[]>& text, int max, char allow_open_paren);

  // Readers of the older interface that no record uses: they read nothing, leave their
  // targets as they were and return ok.
  GX_Result read_ascii(int32_t&) { return gx_result::ok; }
  GX_Result read_ascii(uint16_t&) { return gx_result::ok; }
  GX_Result read_ascii(double&) { return gx_result::ok; }
  GX_Result read_ascii(GX_RGBA32&) { return gx_result::ok; }
  GX_Result read_ascii(GX_Logical_Point&) { return gx_result::ok; }
  GX_Result read_ascii(GX_Logical_Box&) { return gx_result::ok; }
  GX_Result read_ascii(int, GX_RGBA32*) { return gx_result::ok; }
  GX_Result read_ascii(GX_Color&, char) { return gx_result::ok; }
  GX_Result read_hex(uint8_t&) { return gx_result::ok; }
  GX_Result read_hex(int, unsigned char*) { return gx_result::ok; }
  GX_Result read(int, uint16_t*) { return gx_result::ok; }
  GX_Result read(int, GX_RGBA32*) { return gx_result::ok; }
  GX_Result read_index_tree(int, char) { return gx_result::ok; }

  // ---- Telling the user ----
  // Shows that the file is damaged (CP936 text and caption, message-box flags) through the UI
  // service. While a whole-file load gathers reports they are only counted: the load shows
  // one message for the file when it ends.
  void report_damage(const char* text, const char* caption, unsigned flags);
  void gather_reports(bool on) {
    gather_reports_ = on;
    gathered_reports_ = 0;
  }
  int gathered_reports() const { return gathered_reports_; }
  // Bytes of the file consumed so far and its size; -1 when unknown or no file is open.
  int64_t file_offset() const;
  int64_t file_size() const { return source_size_; }

  // ---- Checks against hostile input ----
  // An upper bound of the bytes the stream can still deliver (queued, being decoded, and what
  // the file holds after its current position, decoded at the largest expansion).
  int64_t bytes_left_bound();
  // ok when count elements of unit_bytes each can still follow: corrupt_data for a negative
  // count, one above GX_Krx_Read_Limits::kMaxRecordCount, or one the remaining data cannot hold.
  GX_Result check_count(int64_t count, int64_t unit_bytes);

  // ---- Positioning ----
  // Returns bytes to the stream; they are read again first, in order.
  GX_Result put_back(const unsigned char& byte) { return put_back(1, &byte); }
  GX_Result put_back(int n, const unsigned char* bytes);
  // Advances the logical position by n without reading; the next read skips the gap.
  void skip(int n) { logical_position_ += n; }
  GX_Result eat_whitespace();
  // Reads until the paren count falls to level or below, honouring quotes, backslashes and
  // binary blocks ('{' and a 32-bit length).
  GX_Result skip_past_matching_paren(int level);

  GX_Result decompress_read(int n, int& got, void* buffer);
  GX_Result decompress_seek(int n, int& done);
  GX_Result compress_write(int n, const void* bytes);
  // Consumes the '}' after a compressed section's end token and drops the decoder.
  GX_Result shut_down_decompression();

  // Deletes a delayed drawable that is not to be kept; always ok.
  GX_Result dump_delayed_drawable();
  GX_Result merge_or_delay_drawable(const GX_Object& drawable);

 private:
  GX_Result write_bytes(int n, const void* bytes);
  GX_Result write_indented_line(int extra);
  GX_Result note_read_failure(GX_Result r);
  GX_Result read_record_count(int32_t& n, int64_t unit_bytes);
  GX_Result read_byte_textual(uint8_t& c);
  void reset_file_state();
  int64_t source_bytes_left();

  static Header_Writer header_writer_;

  GX_Drawing* drawing_ = nullptr;
  GX_Block* block_ = nullptr;
  GX_Operation* op_ = nullptr;
  GX_File_mode file_mode_ = File_Closed;
  GX_File_Heuristics heuristics_;
  std::unique_ptr<GX_Rendition> desired_rendition_;
  std::unique_ptr<GX_Rendition> current_rendition_;
  GX_Opcode* opcode_ = nullptr;
  GX_FIFO_Rendition* fifo_rendition_ = nullptr;
  std::unique_ptr<GX_Object> current_object_;
  char have_read_first_opcode_ = 0;
  int next_incarnation_ = 1;
  int64_t actual_position_ = 0;
  int paren_count_ = 0;
  int tab_level_ = 0;
  // Token reader state; the quote that opened a token belongs to this stream only.
  bool in_quote_ = false;
  bool escape_pending_ = false;
  char quote_char_ = 0;
  GX_Byte_Queue accumulator_;
  std::unique_ptr<GX_Compressor> compressor_;
  std::unique_ptr<GX_Decompressor> decompressor_;
  int data_decompression_ = 0;
  GX_Byte_Queue put_back_queue_;
  std::unique_ptr<GX_Object> delayed_drawable_;
  bool keep_delayed_ = false;
  bool save_ref_file_ = false;
  int64_t logical_position_ = 0;
  int64_t opcode_start_ = 0;
  int object_count_ = 0;
  FILE* handle_ = nullptr;
  Byte_Sink* sink_ = nullptr;
  int count_stage_ = 0;

  std::string file_name_;
  Zy_Pt file_position_;
  GX_Result error_ = gx_result::ok;
  // Write mode: the temporary file being written and the file it replaces on success.
  std::string temp_path_;
  std::string target_path_;
  int64_t source_size_ = -1;  // bytes of the file being read, -1 when unknown
  bool gather_reports_ = false;
  int gathered_reports_ = 0;
};
