/*
 * Moves typed values, tokens and compressed sections between callers and a FILE*. Reads go through
 * the put-back queue, then the decompression layer, then the file; writes go to a sink if one is
 * set, else through the compression layer to the file. Two positions tie reading together: the
 * logical one is where the caller stands, the actual one is what has been consumed, and a
 * difference between them is a skip still to be carried out. An interrupted read leaves enough
 * state in the members for the same call to be repeated. Opening for writing creates a temporary
 * file, which closing turns into the target only when nothing failed.
 */
#include "kernel/core/file/gx_file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "kernel/core/file/gx_lz_compressor.h"
#include "kernel/core/file/gx_lz_decompressor.h"
#include "kernel/core/file/gx_rendition.h"
#include "kernel/core/gx_object.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/numfmt.h"
#include "platform/ui_service.h"
#include "zybase/zy_rect.h"

GX_File_IO::Header_Writer GX_File_IO::header_writer_ = nullptr;

namespace {

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Shifting fixes the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The 64 bits are reinterpreted, not converted, so a double comes back bit for bit as it was
// written.
double get_double(const uint8_t* p) { return std::bit_cast<double>(get_u64(p)); }

uint8_t get_u8(const uint8_t* p) { return p[0]; }

// Reads N bytes and decodes them into v; v keeps its value when the read fails.
template <int N, class T, class Decode>
GX_Result read_decoded(GX_File_IO& io, T& v, Decode decode) {
  uint8_t b[N];
  GX_Result r = io.read(N, b);
  if (!r) v = static_cast<T>(decode(b));
  return r;
}

// A NUL byte counts as white space here, so padding zeros between tokens are skipped too.
bool is_blank(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void GX_File_IO::set_header_writer(Header_Writer writer) { header_writer_ = writer; }

GX_File_IO::GX_File_IO()
    : desired_rendition_(GX_Rendition::make_paused()),
      current_rendition_(GX_Rendition::make_paused()) {}

GX_File_IO::~GX_File_IO() {
  // close() returns at once when the mode is File_Closed, so a handle that was only handed in is
  // still open after it.
  close();
  if (handle_) {  // a handle handed in while no file mode was set
    std::fclose(handle_);
    handle_ = nullptr;
  }
}

void GX_File_IO::set_object(std::unique_ptr<GX_Object> obj) { current_object_ = std::move(obj); }

std::unique_ptr<GX_Object> GX_File_IO::release_object() { return std::move(current_object_); }

void GX_File_IO::set_delayed_drawable(std::unique_ptr<GX_Object> d, bool keep) {
  delayed_drawable_ = std::move(d);
  keep_delayed_ = keep;
}

void GX_File_IO::set_stream_user_data(void* handle) {
  handle_ = static_cast<FILE*>(handle);
  // The size belongs to the previous handle; -1 makes source_bytes_left measure the new one when
  // it is first needed.
  source_size_ = -1;
}

// ---------------------------------------------------------------- opening and closing

void GX_File_IO::reset_file_state() {
  // Equal positions mean that no skip is pending, so the first read of the next file starts right
  // where its handle stands.
  logical_position_ = 0;
  actual_position_ = 0;
  opcode_start_ = 0;
  paren_count_ = 0;
  in_quote_ = false;
  escape_pending_ = false;
  quote_char_ = 0;
  accumulator_.clear();
  put_back_queue_.clear();
  data_decompression_ = 0;
  decompressor_.reset();
  count_stage_ = 0;
}

GX_Result GX_File_IO::open() {
  object_count_ = 0;
  delayed_drawable_.reset();
  keep_delayed_ = false;
  have_read_first_opcode_ = 0;
  error_ = gx_result::ok;
  compressor_.reset();
  reset_file_state();
  source_size_ = -1;
  if (GX_Result r = default_open(*this)) {
    // Keeping the failure makes reads and writes after a failed open return it instead of reaching
    // for a file.
    error_ = r;
    return r;
  }
  // The header writer uses the ordinary write methods of this stream, so it can run only once the
  // handle is in place and the error is cleared.
  if (file_mode_ == File_Write && header_writer_) return header_writer_(*this);
  return gx_result::ok;
}

GX_Result GX_File_IO::close() {
  if (file_mode_ == File_Closed) return gx_result::ok;
  GX_Result result = gx_result::ok;
  // Saved because compression is switched off below for the end text; the caller's choice is put
  // back before returning.
  const bool allow_compression = heuristics_.allow_data_compression();
  if (file_mode_ == File_Write) {
    result = dump_delayed_drawable();
    heuristics_.set_allow_data_compression(false);
    if (compressor_) {
      // The compressor must finish while the file is still open and before default_close appends
      // the end text, which has to follow the compressed section as plain bytes.
      GX_Result r = compressor_->stop();
      compressor_.reset();
      if (r && !error_) error_ = r;
    }
  }
  GX_Result closed = handle_ ? default_close(*this) : gx_result::ok;
  // The earliest write error wins over what closing reported. In read mode the result stays ok.
  if (file_mode_ == File_Write && !result) result = error_ ? error_ : closed;
  file_mode_ = File_Closed;
  reset_file_state();
  current_object_.reset();
  current_rendition_ = GX_Rendition::make_paused();
  heuristics_.set_allow_data_compression(allow_compression);
  return result;
}

GX_Result GX_File_IO::default_open(GX_File_IO& io) {
  if (io.handle_) return gx_result::file_already_open;
  if (io.file_name_.empty() || !zy::is_valid_cp936(io.file_name_)) return gx_result::usage_error;
  std::string path = zy::cp936_to_utf8(io.file_name_);
  if (io.file_mode_ == File_Read) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return gx_result::open_failed;
    io.handle_ = f;
    struct stat st;
    // Only a regular file has a size that can be relied on here; for anything else it stays -1 and
    // source_bytes_left tries to find it by seeking.
    io.source_size_ = (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) ? st.st_size : -1;
    return gx_result::ok;
  }
  if (io.file_mode_ != File_Write) return gx_result::open_failed;

  // Write beside the target and rename at close, so a failed save never harms the old file.
  std::string temp;
  int fd = zy::open_replacement(path, &temp);
  if (fd < 0) return gx_result::open_failed;
  // fdopen takes over the descriptor only when it succeeds, so the failure branch below has to
  // close it itself.
  FILE* f = fdopen(fd, io.heuristics_.allow_binary_data() ? "wb" : "w");
  if (!f) {
    ::close(fd);
    zy::finish_replacement(temp, path, false);
    return gx_result::open_failed;
  }
  io.handle_ = f;
  io.temp_path_ = temp;
  io.target_path_ = path;
  return gx_result::ok;
}

// Works in a fixed order: end text, flush, sync, close, then the replacement. Each step is a
// condition for the last one, because the target may be replaced only by a file whose contents are
// complete.
GX_Result GX_File_IO::default_close(GX_File_IO& io) {
  if (!io.handle_) return gx_result::no_file_open;
  GX_Result r = gx_result::ok;
  const bool writing = io.file_mode_ == File_Write;
  if (writing) {
    r = io.write("\r\n");
    if (!r) r = io.write("(EndOfKRX)");
    if (!r) r = io.write("\r\n");
  }
  FILE* f = io.handle_;
  // Cleared before the file is closed, so that nothing reached from here on can use a FILE* that
  // is already gone.
  io.handle_ = nullptr;
  if (writing) {
    if (std::fflush(f) != 0 && !r) r = gx_result::write_error;
    int fd = fileno(f);
    // The data is forced to disk before the rename; otherwise a crash could leave the target name
    // pointing at contents that were never stored.
    if (!r && fd >= 0 && !io.temp_path_.empty() && fsync(fd) != 0) r = gx_result::write_error;
  }
  if (std::fclose(f) != 0 && writing && !r) r = gx_result::write_error;
  // An error from any earlier write counts as a failure of the close, even when the end text,
  // flush and close went well.
  if (writing && !r && io.error_) r = io.error_;
  if (!io.temp_path_.empty()) {
    // The third argument tells whether to put the temporary file in place of the target; it is
    // true only when r is still ok.
    if (!zy::finish_replacement(io.temp_path_, io.target_path_, !r) && !r)
      r = gx_result::write_error;
    io.temp_path_.clear();
    io.target_path_.clear();
  }
  if (writing && r && !io.error_) io.error_ = r;
  return r;
}

GX_Result GX_File_IO::default_read(GX_File_IO& io, int n, int& got, void* buffer) {
  // A short count with an ok result is normal here; the callers compare got with n. The
  // end-of-file mark set by such a short read makes the next call return end_of_file.
  got = 0;
  if (!io.handle_) return gx_result::no_file_open;
  if (n <= 0) return gx_result::ok;
  if (std::feof(io.handle_)) return gx_result::end_of_file;
  // The unlocked form skips the lock of the FILE, so one stream must not be used by two threads at
  // the same time.
  size_t k = fread_unlocked(buffer, 1, static_cast<size_t>(n), io.handle_);
  got = static_cast<int>(k);
  return k == 0 ? gx_result::read_error : gx_result::ok;
}

GX_Result GX_File_IO::default_write(GX_File_IO& io, int n, const void* bytes) {
  if (!io.handle_) return gx_result::no_file_open;
  if (n <= 0) return gx_result::ok;
  if (fwrite_unlocked(bytes, 1, static_cast<size_t>(n), io.handle_) != static_cast<size_t>(n))
    return gx_result::write_error;
  return gx_result::ok;
}

GX_Result GX_File_IO::default_seek(GX_File_IO& io, int n, int& done) {
  done = 0;
  if (!io.handle_) return gx_result::no_file_open;
  // Seeking past the end of a regular file succeeds, so a skip that is too long shows up only at
  // the next read.
  if (std::fseek(io.handle_, n, SEEK_CUR) != 0) return gx_result::end_of_file;
  done = n;
  return gx_result::ok;
}

// ---------------------------------------------------------------- compression layer

GX_Result GX_File_IO::compress_write(int n, const void* bytes) {
  if (heuristics_.allow_data_compression()) {
    // The compressor is made at the first write with the option on, and is stored only after
    // start() succeeded, so compressor_ never holds one that did not start.
    if (!compressor_) {
      std::unique_ptr<GX_Compressor> c(new (std::nothrow) GX_LZ_Compressor(*this));
      if (!c) return gx_result::out_of_memory;
      GX_TRY(c->start());
      compressor_ = std::move(c);
    }
    return compressor_->compress(n, bytes);
  }
  // The option was turned off while a section was open. The section must be ended first, or the
  // plain bytes would land inside it.
  if (compressor_) {
    GX_Result r = compressor_->stop();
    compressor_.reset();
    if (r) return r;
  }
  return default_write(*this, n, bytes);
}

GX_Result GX_File_IO::shut_down_decompression() {
  uint8_t b = 0;
  int got = 0;
  GX_TRY(default_read(*this, 1, got, &b));
  // The decoder is kept when the byte has not arrived, so a later read comes back here and tries
  // again.
  if (got == 0) return gx_result::waiting_for_data;
  if (b != '}') return gx_result::corrupt_data;
  decompressor_.reset();
  return gx_result::ok;
}

GX_Result GX_File_IO::decompress_read(int n, int& got, void* buffer) {
  got = 0;
  if (data_decompression_) {
    if (!decompressor_) {
      std::unique_ptr<GX_Decompressor> d(new (std::nothrow) GX_LZ_Decompressor(*this));
      if (!d) return gx_result::out_of_memory;
      GX_TRY(d->start());
      decompressor_ = std::move(d);
    }
    GX_Result r = decompressor_->decompress(n, got, buffer);
    if (r != gx_result::end_of_compressed_data) return r;
    // The request was met exactly, so the closing '}' is left for a later call to consume.
    if (got == n) return gx_result::ok;
    // The section ended inside the request. With n = 10 and got = 6, the '}' is consumed and the
    // remaining 4 bytes are read as plain data behind the first 6.
    GX_Result s = shut_down_decompression();
    // Bytes already decoded are delivered as a short read, since reporting only the wait would
    // lose them.
    if (s == gx_result::waiting_for_data) return got == 0 ? s : gx_result::ok;
    if (s) return s;
    int more = 0;
    r = default_read(*this, n - got, more, static_cast<uint8_t*>(buffer) + got);
    got += more;
    return r;
  }
  // Plain data is wanted but a decoder is still present, so its section's '}' comes first in the
  // file and must not reach the caller.
  if (decompressor_) {
    GX_TRY(shut_down_decompression());
  }
  return default_read(*this, n, got, buffer);
}

GX_Result GX_File_IO::decompress_seek(int n, int& done) {
  done = 0;
  if (data_decompression_) {
    // Compressed data cannot be jumped over, so it is decoded and thrown away in pieces: 10000
    // bytes take pieces of 4096, 4096 and 1808.
    uint8_t scratch[4096];
    while (done < n) {
      int want = n - done < static_cast<int>(sizeof scratch) ? n - done : static_cast<int>(sizeof scratch);
      int got = 0;
      GX_Result r = decompress_read(want, got, scratch);
      // Counted before the result is tested, so that the caller knows how far the skip came even
      // when it stops early.
      done += got;
      if (r) return r;
      if (got < want) return gx_result::waiting_for_data;
    }
    return gx_result::ok;
  }
  decompressor_.reset();
  return default_seek(*this, n, done);
}

// ---------------------------------------------------------------- reading

GX_Result GX_File_IO::note_read_failure(GX_Result r) {
  // Waiting is not kept as an error, because the same read may succeed later; of the real failures
  // the first one stays.
  if (r && r != gx_result::waiting_for_data && !error_) error_ = r;
  return r;
}

GX_Result GX_File_IO::read(int n, void* buffer) {
  if (error_) return error_;
  if (n < 0) return note_read_failure(gx_result::corrupt_data);
  if (n == 0) return gx_result::ok;
  // Carries out a pending skip() first. With a gap of 10 and 4 bytes queued, the queue is emptied,
  // the actual position moves by 4, and the last 6 are skipped in the file.
  if (logical_position_ != actual_position_) {
    int64_t gap = logical_position_ - actual_position_;
    if (gap < 0) return note_read_failure(gx_result::internal_error);
    int q = put_back_queue_.count();
    if (q < gap) {
      put_back_queue_.clear();
      actual_position_ += q;
    } else {
      put_back_queue_.take(static_cast<int>(gap), nullptr);
      actual_position_ = logical_position_;
    }
    gap = logical_position_ - actual_position_;
    if (gap > 0) {
      if (gap > INT_MAX) return note_read_failure(gx_result::corrupt_data);
      int done = 0;
      GX_Result r = decompress_seek(static_cast<int>(gap), done);
      // Advanced even on failure, so a repeated call skips only what is left of the gap.
      actual_position_ += done;
      if (r) return note_read_failure(r);
      if (done < gap) return gx_result::waiting_for_data;
    }
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int q = put_back_queue_.count();
  if (q >= n) {
    put_back_queue_.take(n, out);
  } else {
    int got = 0;
    // The missing tail is read straight to its final place behind the q queued bytes, which stay
    // in the queue until the tail is complete.
    GX_Result r = decompress_read(n - q, got, out + q);
    if (r) {
      if (got > 0 && r == gx_result::waiting_for_data) put_back_queue_.add(got, out + q);
      return note_read_failure(r);
    }
    if (got == 0) return gx_result::waiting_for_data;
    if (got < n - q) {
      // With n = 8, 3 bytes queued and 2 arriving, the queue now holds 5 in order and the
      // positions have not moved, so repeating the call asks the file for only 3 more.
      if (GX_Result a = put_back_queue_.add(got, out + q)) return note_read_failure(a);
      return gx_result::waiting_for_data;
    }
    put_back_queue_.take(q, out);
  }
  logical_position_ += n;
  actual_position_ += n;
  return gx_result::ok;
}

GX_Result GX_File_IO::read(uint8_t& v) { return read_decoded<1>(*this, v, get_u8); }
GX_Result GX_File_IO::read(char& v) { return read_decoded<1>(*this, v, get_u8); }
GX_Result GX_File_IO::read(int16_t& v) { return read_decoded<2>(*this, v, get_u16); }
GX_Result GX_File_IO::read(uint16_t& v) { return read_decoded<2>(*this, v, get_u16); }
GX_Result GX_File_IO::read(int32_t& v) { return read_decoded<4>(*this, v, get_u32); }
GX_Result GX_File_IO::read(uint32_t& v) { return read_decoded<4>(*this, v, get_u32); }

GX_Result GX_File_IO::read(unsigned long& v) {
  uint16_t low = 0;
  GX_TRY(read(low));
  // With v = 0x12345678 and 0xABCD read, v becomes 0x1234ABCD.
  v = (v & ~static_cast<unsigned long>(0xFFFF)) | low;
  return gx_result::ok;
}
GX_Result GX_File_IO::read_double(double& v) { return read_decoded<8>(*this, v, get_double); }

GX_Result GX_File_IO::read_count(int32_t& n) {
  // A zero byte announces the long form, and the stage remembers that it was consumed if the next
  // two bytes are not there yet. The bytes 00 2C 00 give 44 + 256 = 300; a single byte 2C gives
  // 44.
  if (count_stage_ == 0) {
    uint8_t b = 0;
    GX_TRY(read(b));
    if (b != 0) {
      n = b;
      return gx_result::ok;
    }
    count_stage_ = 1;
  }
  if (count_stage_ != 1) return gx_result::internal_error;
  uint16_t v = 0;
  GX_TRY(read(v));
  count_stage_ = 0;
  n = v + 256;
  return gx_result::ok;
}

GX_Result GX_File_IO::read_position(Zy_Pt& p) {
  uint8_t b[24];
  // All 24 bytes are read at once, so an interrupted read moves neither the file position nor the
  // target and can simply be repeated.
  GX_TRY(read(24, b));
  // From a file position of (10, 20, 0) the stored values 2, -5, 7 give (12, 15, 7), which then
  // becomes the base for the next position.
  Zy_Pt q(get_double(b) + file_position_.x, get_double(b + 8) + file_position_.y,
          get_double(b + 16));
  file_position_ = q;
  p = q;
  return gx_result::ok;
}

GX_Result GX_File_IO::read(int n, Zy_Pt* points) {
  if (n == 0) return gx_result::ok;
  // Rejects a negative count, or one larger than the remaining data could fill, before the loop
  // writes to points; the caller provides room for n of them.
  GX_TRY(check_count(n, 24));
  for (int i = 0; i < n; ++i) {
    uint8_t b[24];
    GX_TRY(read(24, b));
    points[i] = Zy_Pt(get_double(b), get_double(b + 8), get_double(b + 16));
  }
  return gx_result::ok;
}

GX_Result GX_File_IO::read(Zy_Rect& rect) {
  Zy_Pt lt, rb;
  GX_TRY(read_position(lt));
  // The second corner is relative to the first, since reading that one moved the file position;
  // the order must match write(const Zy_Rect&).
  GX_TRY(read_position(rb));
  rect.lt() = lt;
  rect.rb() = rb;
  return gx_result::ok;
}

// ---------------------------------------------------------------- hostile-input checks

void GX_File_IO::report_damage(const char* text, const char* caption, unsigned flags) {
  if (gather_reports_) {
    ++gathered_reports_;
    return;
  }
  MessageBoxA(nullptr, text, caption, flags);
}

int64_t GX_File_IO::file_offset() const {
  if (!handle_) return -1;
  return ftello(handle_);
}

int64_t GX_File_IO::source_bytes_left() {
  // Stands for a size that cannot be found. It is large enough not to reject counts, yet leaves
  // room for bytes_left_bound to multiply it by the expansion limit and add to it without
  // overflow.
  constexpr int64_t kUnknown = INT64_MAX / (4 * GX_Krx_Read_Limits::kMaxExpansion);
  if (!handle_) return 0;
  int64_t pos = ftello(handle_);
  if (pos < 0) return kUnknown;
  if (source_size_ < 0) {
    // Measures the file by going to its end and back. If the return fails the size is forgotten,
    // so it is tried again next time.
    if (fseeko(handle_, 0, SEEK_END) != 0) return kUnknown;
    source_size_ = ftello(handle_);
    if (fseeko(handle_, pos, SEEK_SET) != 0 || source_size_ < 0) {
      source_size_ = -1;
      return kUnknown;
    }
  }
  return source_size_ > pos ? source_size_ - pos : 0;
}

int64_t GX_File_IO::bytes_left_bound() {
  int64_t left = source_bytes_left();
  if (data_decompression_ || decompressor_) {
    // Each byte still in the file may decode to many, so the largest expansion is assumed; output
    // the decoder already holds is added on top.
    left *= GX_Krx_Read_Limits::kMaxExpansion;
    if (auto* d = dynamic_cast<GX_LZ_Decompressor*>(decompressor_.get())) left += d->pending_output();
  }
  left += put_back_queue_.count();
  int64_t gap = logical_position_ - actual_position_;
  // Bytes that a pending skip will throw away are not available to the caller.
  if (gap > 0) left -= gap;
  return left > 0 ? left : 0;
}

GX_Result GX_File_IO::check_count(int64_t count, int64_t unit_bytes) {
  if (count < 0 || count > GX_Krx_Read_Limits::kMaxRecordCount)
    return note_read_failure(gx_result::corrupt_data);
  // Dividing avoids the overflow that count * unit_bytes could cause. With 240 bytes left and
  // units of 24, a count of 10 passes and 11 is refused.
  if (unit_bytes > 0 && count > bytes_left_bound() / unit_bytes)
    return note_read_failure(gx_result::corrupt_data);
  return gx_result::ok;
}

// ---------------------------------------------------------------- positioning and text

GX_Result GX_File_IO::put_back(int n, const unsigned char* bytes) {
  if (n <= 0) return gx_result::ok;
  if (GX_Result r = put_back_queue_.add_front(n, bytes)) return note_read_failure(r);
  // Both positions step back together, so giving bytes back does not look like a skip to the next
  // read.
  logical_position_ -= n;
  actual_position_ -= n;
  return gx_result::ok;
}

GX_Result GX_File_IO::eat_whitespace() {
  for (;;) {
    uint8_t c = 0;
    GX_TRY(read(c));
    // The first byte that is not blank has to be read to be recognised, so it is returned for the
    // caller to read again.
    if (!is_blank(c)) return put_back(c);
  }
}

// The nesting, quote and escape state lives in the members, so a call that ended with
// waiting_for_data can be repeated and goes on where it stopped. With paren_count_ 1 and level 0,
// the text a(b)c) takes the count through 2, 1 and 0 and returns after the last parenthesis.
GX_Result GX_File_IO::skip_past_matching_paren(int level) {
  for (;;) {
    uint8_t c = 0;
    GX_TRY(read(c));
    // Tested before anything else, so that an escaped quote or parenthesis changes neither the
    // quote state nor the count.
    if (escape_pending_) {
      escape_pending_ = false;
      continue;
    }
    if (c == '\\') {
      escape_pending_ = true;
      continue;
    }
    if (c == '\'') {
      in_quote_ = !in_quote_;
      continue;
    }
    if (in_quote_) continue;
    if (c == '(') {
      ++paren_count_;
    } else if (c == ')') {
      if (--paren_count_ <= level) return gx_result::ok;
    } else if (c == '{') {
      int32_t length = 0;
      if (GX_Result r = read(length)) {
        // Any part of the length that did arrive is already queued; putting the brace in front of
        // it lets the next call meet the whole block again.
        put_back(c);
        return r;
      }
      if (length <= 0) return note_read_failure(gx_result::corrupt_data);
      GX_TRY(check_count(length, 1));
      // The contents are passed over unread, since binary bytes may happen to look like
      // parentheses or quotes.
      skip(length);
    }
  }
}

GX_Result GX_File_IO::read_byte_textual(uint8_t& c) { return read(c); }

// Token reader of the older notation. White space is eaten before a new token; bytes are
// accumulated until a space or ')' (put back for the caller) or, inside a quoted token, the
// quote that opened it. A backslash takes the next byte literally. Outside quotes '{', a
// single quote after the first byte and '(' (except as an allowed first byte) are damage.
// An interrupted read keeps what was accumulated for the next call.
GX_Result GX_File_IO::read(std::unique_ptr<char[]>& text, int max, char allow_open_paren) {
  if (error_) return error_;
  // A filled accumulator or an open quote means that an earlier call was interrupted inside a
  // token, where blanks must not be dropped.
  if (accumulator_.empty() && !in_quote_) {
    GX_TRY(eat_whitespace());
  }
  auto finish = [&]() -> GX_Result {
    int n = accumulator_.count();
    std::unique_ptr<char[]> out(new (std::nothrow) char[n + 1]);
    if (!out) return note_read_failure(gx_result::out_of_memory);
    accumulator_.take(n, out.get());
    out[n] = '\0';
    text = std::move(out);
    return gx_result::ok;
  };
  auto fail = [&](GX_Result r) {
    // Nothing of the damaged token may remain, or the next call would take it for a token to be
    // continued.
    accumulator_.clear();
    in_quote_ = false;
    escape_pending_ = false;
    quote_char_ = 0;
    return note_read_failure(r);
  };
  for (;;) {
    uint8_t c = 0;
    GX_TRY(read_byte_textual(c));
    if (escape_pending_) {
      // The byte skips every test below and is stored as it is, so a\)b followed by a space yields
      // a)b.
      escape_pending_ = false;
    } else if (c == '\\') {
      escape_pending_ = true;
      continue;
    } else if (in_quote_) {
      if (c == static_cast<uint8_t>(quote_char_)) {
        in_quote_ = false;
        quote_char_ = 0;
        return finish();
      }
    } else if (c == ' ' || c == ')') {
      if (GX_Result r = put_back(c)) return fail(r);
      // A ')' met before any other byte gives an empty text, with the parenthesis still in the
      // stream.
      return finish();
    } else if ((c == '\'' || c == '"') && accumulator_.empty()) {
      in_quote_ = true;
      quote_char_ = static_cast<char>(c);
      continue;
    } else if (c == '\'') {
      return fail(gx_result::corrupt_data);
    } else if (c == '(') {
      if (!(accumulator_.empty() && allow_open_paren)) return fail(gx_result::corrupt_data);
    } else if (c == '{') {
      return fail(gx_result::corrupt_data);
    }
    // max counts the bytes without the closing NUL: with max 8, eight bytes are accepted and a
    // ninth is damage.
    if (accumulator_.count() >= max) return fail(gx_result::corrupt_data);
    if (GX_Result r = accumulator_.add(c)) return fail(r);
  }
}

// ---------------------------------------------------------------- writing

GX_Result GX_File_IO::write_bytes(int n, const void* bytes) {
  if (error_) return error_;
  if (n < 0) return error_ = gx_result::usage_error;
  if (sink_) {
    // The sink gets the bytes before compression, and no file needs to be open.
    if (n > 0) sink_->take(bytes, static_cast<size_t>(n));
    return gx_result::ok;
  }
  GX_Result r = compress_write(n, bytes);
  if (r) error_ = r;
  return r;
}

GX_Result GX_File_IO::write(uint8_t v) { return write_bytes(1, &v); }

GX_Result GX_File_IO::write(int16_t v) { return write(static_cast<uint16_t>(v)); }

GX_Result GX_File_IO::write(uint16_t v) {
  uint8_t b[2];
  put_u16(b, v);
  return write_bytes(2, b);
}

GX_Result GX_File_IO::write(int32_t v) { return write(static_cast<uint32_t>(v)); }

GX_Result GX_File_IO::write(uint32_t v) {
  uint8_t b[4];
  put_u32(b, v);
  return write_bytes(4, b);
}

GX_Result GX_File_IO::write_double(double v) {
  uint8_t b[8];
  put_u64(b, std::bit_cast<uint64_t>(v));
  return write_bytes(8, b);
}

GX_Result GX_File_IO::write(int n, const unsigned char* bytes) {
  // Nothing to write still reports an earlier failure, so a caller that checks only its last call
  // does not miss it.
  if (n == 0) return error_;
  return write_bytes(n, bytes);
}

GX_Result GX_File_IO::write(int n, const char16_t* units) {
  for (int i = 0; i < n; ++i)
    GX_TRY(write(static_cast<uint16_t>(units[i])));
  return error_;
}

GX_Result GX_File_IO::write(const char* text) {
  if (!text) return error_;
  size_t len = std::strlen(text);
  if (len > INT_MAX) return error_ = gx_result::usage_error;
  return write_bytes(static_cast<int>(len), text);
}

GX_Result GX_File_IO::write_count(int n) {
  if (error_) return error_;
  // The upper limit is the largest 16-bit value plus the 256 that the long form leaves out. 255 is
  // written as FF, 256 as 00 00 00 and 65791 as 00 FF FF.
  if (n < 1 || n > 65535 + 256) return error_ = gx_result::usage_error;
  if (n < 256) return write(static_cast<uint8_t>(n));
  GX_TRY(write(static_cast<uint8_t>(0)));
  return write(static_cast<uint16_t>(n - 256));
}

GX_Result GX_File_IO::write_position(const Zy_Pt& p) {
  // The old position is copied because it is replaced before the differences are formed. From (10,
  // 20, 0) the point (12, 15, 7) is written as 2, -5, 7.
  Zy_Pt previous = file_position_;
  file_position_ = p;
  GX_TRY(write_double(p.x - previous.x));
  GX_TRY(write_double(p.y - previous.y));
  return write_double(p.z);
}

GX_Result GX_File_IO::write(int n, const Zy_Pt* points) {
  if (n < 0) return error_ = gx_result::usage_error;
  for (int i = 0; i < n; ++i) {
    GX_TRY(write_double(points[i].x));
    GX_TRY(write_double(points[i].y));
    GX_TRY(write_double(points[i].z));
  }
  return error_;
}

GX_Result GX_File_IO::write(const Zy_Rect& rect) {
  GX_TRY(write_position(rect.lt()));
  // Written relative to the corner just written: (10, 20) and (15, 26) store 5 and 6 for the
  // second one.
  return write_position(rect.rb());
}

GX_Result GX_File_IO::write_ascii(int32_t v) {
  // The longest value, -2147483648, needs 11 characters and the NUL.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", v);
  return write(buf);
}

GX_Result GX_File_IO::write_ascii(double v) { return write(zy::format_double(v, 11).c_str()); }

GX_Result GX_File_IO::write_hex(uint8_t v) {
  uint8_t digits[2] = {static_cast<uint8_t>(kHexDigits[v >> 4]),
                       static_cast<uint8_t>(kHexDigits[v & 0x0F])};
  return write_bytes(2, digits);
}

GX_Result GX_File_IO::write_hex(int n, const unsigned char* bytes) {
  for (int i = 0; i < n; ++i) {
    // Starts a new line after every 30 bytes, or 60 digits, so 65 bytes take lines of 30, 30 and
    // 5. With binary data allowed the break is left out but the tab is still written.
    if (i % 30 == 0) {
      GX_TRY(write_tab_level());
      GX_TRY(write('\t'));
    }
    GX_TRY(write_hex(bytes[i]));
  }
  return error_;
}

GX_Result GX_File_IO::write_quoted_string(const char* text, char force) {
  if (!text || !*text) return write("''");
  // A double quote matters only as the first character, because the token reader treats it as an
  // opening quote only there; the other listed characters matter anywhere.
  if (!force && text[0] != '"' && !std::strpbrk(text, " '()\\{}")) return write(text);
  GX_TRY(write('\''));
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    if (*p != '\'' && *p != '\\') continue;
    if (p > run)
      GX_TRY(write_bytes(static_cast<int>(p - run), run));
    GX_TRY(write('\\'));
    // The run restarts at the escaped character itself, so it goes out with the next piece. For
    // it's the pieces are it, a backslash and 's, between the outer quotes.
    run = p;
  }
  if (*run)
    GX_TRY(write(run));
  return write('\'');
}

GX_Result GX_File_IO::write_quoted_string(const char16_t* text) {
  int n = 0;
  // A null text is written like an empty one, with a count of 0.
  if (text)
    while (text[n]) ++n;
  if (heuristics_.allow_binary_data()) {
    GX_TRY(write('{'));
    GX_TRY(write(static_cast<int32_t>(n)));
    GX_TRY(write(n, text));
    return write('}');
  }
  GX_TRY(write('"'));
  for (int i = 0; i < n; ++i) {
    // The digits run from the highest to the lowest, unlike the little-endian units of the binary
    // form: the letter A becomes 0041.
    uint16_t u = text[i];
    uint8_t digits[4] = {static_cast<uint8_t>(kHexDigits[(u >> 12) & 0xF]),
                         static_cast<uint8_t>(kHexDigits[(u >> 8) & 0xF]),
                         static_cast<uint8_t>(kHexDigits[(u >> 4) & 0xF]),
                         static_cast<uint8_t>(kHexDigits[u & 0xF])};
    GX_TRY(write_bytes(4, digits));
  }
  return write('"');
}

// A line break and the indentation of the current level plus `extra` spaces; text files only.
GX_Result GX_File_IO::write_indented_line(int extra) {
  if (heuristics_.allow_binary_data()) return error_;
  std::string s = "\r\n";
  // A negative level counts as 0, since a negative length would turn into a huge size_t. Level 2
  // with 3 extra gives 5 spaces.
  s.append(static_cast<size_t>(std::max(tab_level_, 0) + extra), ' ');
  return write(s.c_str());
}

GX_Result GX_File_IO::write_tab_level() { return write_indented_line(0); }

GX_Result GX_File_IO::write_geom_tab_level() { return write_indented_line(3); }

// ---------------------------------------------------------------- delayed drawable

GX_Result GX_File_IO::dump_delayed_drawable() {
  // A drawable marked to be kept stays through close() and is dropped by the next open().
  if (delayed_drawable_ && !keep_delayed_) delayed_drawable_.reset();
  return gx_result::ok;
}

GX_Result GX_File_IO::merge_or_delay_drawable(const GX_Object& drawable) {
  if (delayed_drawable_) return dump_delayed_drawable();
  return gx_result::ok;
}
