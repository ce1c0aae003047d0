#pragma once

// The shape glyphs of compiled SHX fonts and the interpreter that turns their shape bytes into
// strokes. A glyph keeps its whole definition (name, zero byte, shape bytes); the list owns
// its glyphs and deletes them in kill_all or when it goes.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Shx_Char_List;
class Zy_Void_List;

class ZYBASE_API Zy_Shx_Char {
public:
  // Subshape calls deeper than this are not followed (a font can refer to itself).
  static constexpr int kMaxDepth = 16;
  // Pushes beyond this depth are ignored and pops on an empty stack change nothing.
  static constexpr int kMaxStack = 16;
  // Work done for one glyph, subshapes included: bytes read and points produced.
  static constexpr int kMaxSteps = 200000;
  static constexpr int kMaxPoints = 100000;

  Zy_Shx_Char(uint32_t code, uint16_t length);
  ~Zy_Shx_Char();
  Zy_Shx_Char(const Zy_Shx_Char&) = delete;
  Zy_Shx_Char& operator=(const Zy_Shx_Char&) = delete;

  uint32_t code() const { return code_; }
  uint16_t length() const { return uint16_t(data_.size()); }
  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }
  // Where the shape bytes start: just after the name's zero byte (length() when the
  // definition holds no zero byte, so nothing is drawn).
  uint16_t shape_offset() const;
  // The shape's name (the bytes before the first zero byte).
  std::string_view name() const;
  Zy_Shx_Char* next() const { return next_; }
  Zy_Shx_Char* prev() const { return prev_; }

  // Runs the glyph's shape bytes with the pen at `end` (normally the origin): each pen-down
  // stroke of two points or more is appended to `strokes` as a new Zy_Pt_List (the caller
  // owns them), in font units; `end` becomes the pen position after the glyph. Subshapes are
  // found in `list`. `vertical` lets the vertical-only commands (code 14) run. False when the
  // work caps cut the glyph short (the strokes up to there are kept).
  bool add_shx_char_to_list(Zy_Void_List& strokes, Zy_Pt& end, const Zy_Shx_Char_List& list,
                            bool vertical = false) const;

private:
  friend class Zy_Shx_Char_List;
  uint32_t code_;
  std::vector<uint8_t> data_;
  Zy_Shx_Char* prev_ = nullptr;
  Zy_Shx_Char* next_ = nullptr;
};

// The glyphs of one font in file order, with an index by code (the first glyph of a code
// wins, as a search from the head would find it).
class ZYBASE_API Zy_Shx_Char_List {
public:
  Zy_Shx_Char_List() = default;
  ~Zy_Shx_Char_List();
  Zy_Shx_Char_List(const Zy_Shx_Char_List&) = delete;
  Zy_Shx_Char_List& operator=(const Zy_Shx_Char_List&) = delete;

  Zy_Shx_Char* head() const { return head_; }
  Zy_Shx_Char* tail() const { return tail_; }
  int count() const { return count_; }
  // A new glyph of `length` zero bytes appended at the tail; the list owns it.
  Zy_Shx_Char* create_shx_char(uint32_t code, uint16_t length);
  // The first glyph with that code, or null.
  Zy_Shx_Char* find(uint32_t code) const;
  // The first glyph whose name equals `name` ignoring ASCII case, or null.
  Zy_Shx_Char* find_by_name(std::string_view name) const;
  void kill_all();

  // Code 7 takes a two-byte shape number in big fonts and Unicode fonts, one byte otherwise.
  bool wide_subshapes() const { return wide_subshapes_; }
  void wide_subshapes(bool w) { wide_subshapes_ = w; }
  // In big fonts a zero high byte after code 7 starts the extended form that places a
  // subshape in a cell (7,0,number,x,y,width,height).
  bool cell_subshapes() const { return cell_subshapes_; }
  void cell_subshapes(bool c) { cell_subshapes_ = c; }
  // The font's height above the baseline in shape units; extended big-font subshapes are
  // scaled from it.
  uint16_t above() const { return above_; }
  void above(uint16_t a) { above_ = a; }

private:
  Zy_Shx_Char* head_ = nullptr;
  Zy_Shx_Char* tail_ = nullptr;
  int count_ = 0;
  std::unordered_map<uint32_t, Zy_Shx_Char*> by_code_;
  bool wide_subshapes_ = false;
  bool cell_subshapes_ = false;
  uint16_t above_ = 1;
};
