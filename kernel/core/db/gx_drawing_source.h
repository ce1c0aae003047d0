#pragma once

// GX_Drawing_Source: what a drawing opened from a DWG or DXF file remembers of that file, so
// that a save can write the file's own records again and only the objects changed since the
// open from the kernel. It holds the file's path, form, version, size and time, and for each
// object of the drawing, by the object's kernel handle, the handle of the file record it came
// from and a fingerprint of the object's state at the end of the open: 8 bytes an object.
// An object whose fingerprint differs at save time was changed (by any edit path; undoing back
// to the opened state gives the old fingerprint again); one that is gone was erased; one
// without an entry was added.
//
// Ownership: owned by its drawing; holds no pointer to any object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Object;
using GX_Handle = uint32_t;

// The file a drawing was opened from, as it was on disk when it was read.
struct ZYKERN_API GX_Source_File {
  enum Form : int32_t { dwg = 0, dxf = 1, binary_dxf = 2 };
  std::string path;  // UTF-8, as the file system names it
  Form form = dxf;
  int32_t version = 0;  // the exchange kit's version code of the file
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  // The file's size and time now; false when it cannot be read.
  static bool stat_file(const std::string& path, uint64_t& size, int64_t& mtime_ns);
  // True when the file is still there with the size and time it had.
  bool unchanged_on_disk() const;
};

// Where an object of the drawing sits, for the walk over every object a save writes.
enum class GX_Source_Place : uint8_t { table, model, layout, block, group_member };

class ZYKERN_API GX_Drawing_Source {
 public:
  // Record handle of an object the drawing held at the end of the open without a file
  // record of its own (a kernel default, a group the import made).
  static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

  struct Entry {
    uint32_t record = 0;  // 0: no entry
    uint32_t print = 0;
  };

  explicit GX_Drawing_Source(GX_Source_File file);
  ~GX_Drawing_Source();
  GX_Drawing_Source(const GX_Drawing_Source&) = delete;
  GX_Drawing_Source& operator=(const GX_Drawing_Source&) = delete;

  const GX_Source_File& file() const { return file_; }
  // Kinds the open left out, with their counts, told again when a save cannot keep them.
  std::vector<std::pair<std::string, size_t>>& left_out() { return left_out_; }
  const std::vector<std::pair<std::string, size_t>>& left_out() const { return left_out_; }

  // While the open runs: `object` was made from the file record with handle `record`. A
  // record handle that does not fit 32 bits makes the source unusable (too_wide()).
  void note(const GX_Object& object, uint64_t record);
  void note(GX_Handle handle, uint64_t record);
  // The end of the open: every object of `drawing` gets its fingerprint; objects without a
  // record are marked kNoRecord.
  void seal(GX_Drawing& drawing);
  bool sealed() const { return sealed_; }
  bool too_wide() const { return too_wide_; }

  // The entry of an object (record 0 when it has none: added since the open).
  Entry entry(GX_Handle handle) const;
  // Every entry with a record, as (kernel handle, entry).
  void each_entry(const std::function<void(GX_Handle, const Entry&)>& visit) const;
  // The fingerprint of an object's current state (its kernel file record, or its name and
  // placement for blocks, layouts and groups, whose members are fingerprinted apart; a
  // layout's viewports and page setup too).
  static uint32_t fingerprint(GX_Object& object);
  // The fingerprint of a record's bytes: an object's print is that of the bytes its record
  // writes to a file.
  static uint32_t print_of(const void* bytes, size_t n);
  // While one lives, fingerprint() on its thread reuses one record stream instead of making
  // one per object (a walk over every object of a drawing).
  class ZYKERN_API Print_Batch {
   public:
    Print_Batch();
    ~Print_Batch();
    Print_Batch(const Print_Batch&) = delete;
    Print_Batch& operator=(const Print_Batch&) = delete;

   private:
    void* own_ = nullptr;  // the stream, when no batch was open on the thread already
  };
  // Memory held, for the open's figures.
  size_t bytes() const;

  // Every object a save writes: tables (layers, line types, text and dimension styles,
  // blocks, layouts, named views, viewports), then the entities of model space, each layout and each block, the
  // members of groups after their group.
  using Visitor = std::function<void(GX_Object& object, GX_Source_Place place, GX_Object* owner)>;
  static void walk(GX_Drawing& drawing, const Visitor& visit);

 private:
  static constexpr unsigned kPageBits = 12;
  using Page = std::vector<Entry>;
  Entry* slot(GX_Handle handle, bool make);

  GX_Source_File file_;
  std::vector<std::pair<std::string, size_t>> left_out_;
  // Pages of entries indexed by kernel handle: handles are handed out in rising order, so an
  // open's objects fill whole pages.
  std::vector<std::unique_ptr<Page>> pages_;
  bool sealed_ = false;
  bool too_wide_ = false;
};
