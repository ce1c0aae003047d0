#pragma once

// GX_Krx_Stream: a GX_File_IO that carries what reading and writing whole KRX files needs
// besides the bytes: the rendition state, the opcode being read, the version of the file
// being read and its reference name. It runs the object loop (one opcode, one object, its
// operands, its processing) and writes object records into the compressed section.
//
// Ownership: owns its rendition state and opcode; the objects the loop reads are deleted after
// processing unless their processing filed them into a list (or released them from the
// stream), in which case that list's owner frees them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_limits.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/zykern_export.h"

class GX_Drawing;
class Zy_Void_List;

// Raised by one for every object the loop reads; never reset by the kernel. Reads run on
// worker threads, several at once.
ZYKERN_API extern std::atomic<int> g_opening_object_index;

class ZYKERN_API GX_Krx_Stream : public GX_File_IO {
 public:
  GX_Krx_Stream();
  ~GX_Krx_Stream() override;

  GX_FIFO_Rendition& fifo() { return fifo_; }
  GX_Opcode& current_opcode() { return opcode_; }

  // The version of the file being read (set by the header; 0 before).
  int32_t version_read() const { return version_read_; }
  void version_read(int32_t v) { version_read_ = v; }
  // The reference name: read from the header, written into it.
  GX_String& ref_name() { return ref_name_; }

  // Whether saves compress the object records (the default); without, the records follow the
  // header plain, which readers accept as well.
  bool compression() const { return compression_; }
  void compression(bool on) { compression_ = on; }

  // Resets the per-file reading and writing state (rendition state, opcode, version) so
  // nothing of an earlier file carries over. Called by the file-level operations.
  void begin_file();

  // Opens `path` for writing: the header goes out at once (plain) and every later write is
  // compressed. The target is replaced only by a successful end_save.
  GX_Result begin_save(const char* path);
  // Ends the compressed section and the file; the first failure of the whole save, if any.
  GX_Result end_save();
  // Opens `path` for reading.
  GX_Result begin_load(const char* path);
  // Reads and processes objects until the end record: ok when it was reached, else the
  // error that stopped the loop (a file that ends early is corrupt data).
  GX_Result read_to_end();
  // Closes a file being read.
  void end_load();

  // ---- Whole drawings (the stream's drawing) ----
  // Writes the drawing: information record, tables, entities. True only when every record
  // and write succeeded and the file replaced the target; otherwise the target is left as
  // it was. Works without an operation or window (no preview).
  bool save_jxn(const char* path);
  // As save_jxn with the given objects in place of the entity list (no line types).
  bool save_objlist(const char* path, Zy_Void_List& objects);
  // Reads the file into the drawing: true when the header was read. A file damaged after its
  // header keeps everything read before the damage: after_load_jxn runs, the user is told once
  // through the UI service how much was lost, damaged() is true and last_result() names the
  // damage. A file that cannot be opened, is not KRX or has a broken header (or a newer one
  // the user declines) gives false and leaves the drawing as it was apart from its file name.
  bool load_jxn(const char* path);
  // The last load_jxn kept what it read from a damaged file.
  bool damaged() const { return damaged_; }
  // Reads the file and adds its entities, and its blocks and layers whose names the drawing
  // lacks, to the drawing. Moved entities are bound to the drawing's own layers and line
  // types of the same names and get new system ids. False when the file could not be read.
  bool insert_jxn(const char* path);
  // The result of the last save_jxn, save_objlist, load_jxn or insert_jxn.
  GX_Result last_result() const { return last_result_; }
  // Objects of kinds the format cannot hold, left out of the save being written: per kind
  // name, how many (gx_krx_drop counts them; a successful save reports them once).
  void note_dropped(const char* kind);
  const std::vector<std::pair<std::string, int32_t>>& dropped() const { return dropped_; }

  // The reading steps: make the next object, read its operands, process it.
  GX_Result get_next_object_shell();
  GX_Result get_next_object();
  GX_Result process_next_object();

  // What the objects of one whole-file read (load_jxn, insert_jxn) share, such as the
  // pictures their images name: made by the first object that needs it, its note shown once
  // when the read ends, then dropped. Outside such a read nothing is kept (whole_read false).
  class Read_Share {
   public:
    virtual ~Read_Share() = default;
    // One sentence (UTF-8) naming what the read left out; "" when nothing was.
    virtual std::string note() const = 0;
  };
  bool whole_read() const { return whole_read_; }
  std::unique_ptr<Read_Share>& read_share() { return read_share_; }

  // The stream's version of a file being read, or of the current one when writing.
  static int32_t version_of(GX_File_IO& io);
  // Objects one read may make (GX_Krx_Read_Limits::kMaxObjects; tests lower it).
  void max_objects(int64_t n) { max_objects_ = n; }

 private:
  GX_FIFO_Rendition fifo_;
  GX_Opcode opcode_;
  int32_t version_read_ = 0;
  GX_String ref_name_;
  GX_Result last_result_ = gx_result::ok;
  bool compression_ = true;
  int64_t max_objects_ = GX_Krx_Read_Limits::kMaxObjects;
  std::vector<std::pair<std::string, int32_t>> dropped_;
  bool damaged_ = false;
  bool whole_read_ = false;
  std::unique_ptr<Read_Share> read_share_;
  // Of the file last read: whether its header was read, where reading stopped, its size.
  bool header_read_ = false;
  int64_t stopped_at_ = -1;
  int64_t read_size_ = -1;

  void report_losses(GX_Drawing& kept) const;

  GX_Result read_file_into(GX_Drawing& target, const char* path);
  GX_Result write_drawing(const char* path, Zy_Void_List* objects);
  void fail_save(GX_Result r);
};
