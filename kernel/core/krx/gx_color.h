#pragma once

// Colours of the KRX stream: the colour record (GX_Color), the colour table of the older
// notation with the kernel's two built-in palettes (GX_Color_Map), the colour-by-layer and
// colour-by-block records, and the colour-index tables the exchange plug-in and the viewer
// share. Colour values are 0x00BBGGRR. A map owns its colour array; the records own nothing.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_rgb.h"
#include "kernel/zykern_export.h"

class GX_Color_Map;

// How map_to_index turns a colour into a map index.
enum GX_Color_Map_Mode : int32_t {
  color_map_none = 0,
  color_map_exact_cube = 1,     // the 6x6x6 cube index when the map holds exactly c there
  color_map_cube = 2,           // the cube index, whatever the map holds
  color_map_exact_closest = 3,  // cube, else the closest entry when it holds exactly c
  color_map_closest = 4,        // cube, else the closest entry
};

class ZYKERN_API GX_Color : public GX_Attribute {
 public:
  // White (255, 255, 255, 255), no index, mode 0; value 0.
  GX_Color();
  GX_Color(GX_RGBA32 c, GX_Color_Map_Mode mode);
  GX_Color(int r, int g, int b, GX_Color_Map_Mode mode);
  GX_Color(int r, int g, int b, int a, GX_Color_Map_Mode mode);
  GX_Color(int32_t index, const GX_Color_Map& map);
  // The colour record's value only.
  explicit GX_Color(uint32_t value);
  GX_Color(const GX_Color& other);
  GX_Color& operator=(const GX_Color& other);
  ~GX_Color() override;

  void set(GX_RGBA32 c, GX_Color_Map_Mode mode);
  void set(int r, int g, int b, GX_Color_Map_Mode mode);
  void set(int r, int g, int b, int a, GX_Color_Map_Mode mode);
  // The index; the colour of the map at it when it lies below the map's count.
  void set(int32_t index, const GX_Color_Map& map);

  GX_RGBA32 rgba() const { return rgba_; }
  int32_t index() const { return index_; }
  GX_Color_Map_Mode mode() const { return mode_; }
  uint32_t value() const { return value_; }
  void value(uint32_t v) { value_ = v; }

  GX_ID object_id() const override { return gx_id::id_color; }
  // Same id, rgba and index.
  bool operator==(const GX_Attribute& other) const;
  // Marks the colour as pending in the stream's current rendition.
  GX_Result sync(GX_File_IO& io);

  // 0x03 and the 32-bit value.
  GX_Result serialize(GX_File_IO& io) const override;
  // 0x03: the 32-bit value. "(Color": the operands are skipped; the value stays the colour
  // the record was made with (white).
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result skip_operand(const GX_Opcode& op, GX_File_IO& io) override;
  // The rendition state's colour becomes the value.
  GX_Result process(GX_File_IO& io) override;

  // The map index for c in the given mode (see GX_Color_Map_Mode); -1 when none.
  static int map_to_index(GX_RGBA32 c, GX_Color_Map_Mode mode, const GX_Color_Map& map);

 private:
  uint32_t value_ = 0;
  GX_RGBA32 rgba_;
  int32_t index_ = -1;
  GX_Color_Map_Mode mode_ = color_map_none;
};

class ZYKERN_API GX_Color_Map : public GX_Attribute {
 public:
  static constexpr int kDefaultRevision = 38;

  // 256 colours: the default palette for revision 38 and later, else the early palette.
  explicit GX_Color_Map(int revision = kDefaultRevision);
  GX_Color_Map(int count, const GX_RGBA32* colors, GX_File_IO& io);
  GX_Color_Map(int count, const GX_RGB* colors, GX_File_IO& io);
  GX_Color_Map(const GX_Color_Map& other);
  GX_Color_Map& operator=(const GX_Color_Map& other);
  ~GX_Color_Map() override;

  void set(int count, const GX_RGBA32* colors, GX_File_IO& io);
  void set(int count, const GX_RGB* colors, GX_File_IO& io);
  void clear();

  int count() const { return count_; }
  int incarnation() const { return incarnation_; }
  const GX_RGBA32* map() const { return colors_.get(); }
  // The colour at i; (0, 0, 0, 255) beyond the count.
  GX_RGBA32 map(unsigned char i) const;

  GX_ID object_id() const override { return gx_id::id_color_map; }
  bool operator==(const GX_Attribute& other) const;
  // -1 for an empty map; c's own index when the map holds c's colour there; otherwise the
  // first entry with the smallest squared distance over the four bytes.
  int closest_index(const GX_Color& c) const;
  GX_Result sync(GX_File_IO& io);

  // Binary: '{', size 4 * count + 4, id 1, the count byte (0 for 256), the colours as red,
  // green, blue, alpha, '}'. Textual: "(ColorMap n" and the colours in decimal, ')'.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result serialize_just_colors(GX_File_IO& io) const;
  // Binary: the count byte, the colours and the closing '}'; the size must agree with the
  // count. "(ColorMap": skipped, the map stays empty.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // The colours without the framing. Binary: the count byte (0 for 256) and the colours,
  // which must fill the extended binary opcode's size when op is one; the map takes them and
  // the stream's next incarnation only when all were read. Textual: nothing is read (the
  // older notation's colour lists are not interpreted).
  GX_Result materialize_just_colors(const GX_Opcode& op, char binary, char, GX_File_IO& io);
  GX_Result skip_operand(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // The stream's current rendition takes a copy of `map`, and its colour map is pending.
  static GX_Result default_process(GX_Color_Map& map, GX_File_IO& io);

 private:
  bool assign(int count, const GX_RGBA32* colors);

  int32_t count_ = 0;
  int32_t incarnation_ = -1;
  std::unique_ptr<GX_RGBA32[]> colors_;
};

// The colour-by-layer ('=') and colour-by-block ('<') records: one flag byte, 1 for true.
class ZYKERN_API GX_Color_By_Layer : public GX_Attribute {
 public:
  GX_Color_By_Layer() = default;
  explicit GX_Color_By_Layer(bool v) : value_(v) {}
  GX_Color_By_Layer(const GX_Color_By_Layer& o) : GX_Attribute(o), value_(o.value_) {}
  GX_Color_By_Layer& operator=(const GX_Color_By_Layer& o) {
    value_ = o.value_;
    return *this;
  }
  bool val() const { return value_; }
  GX_ID object_id() const override { return gx_id::id_color_by_layer; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

 private:
  bool value_ = false;
};

class ZYKERN_API GX_Color_By_Block : public GX_Attribute {
 public:
  GX_Color_By_Block() = default;
  explicit GX_Color_By_Block(bool v) : value_(v) {}
  GX_Color_By_Block(const GX_Color_By_Block& o) : GX_Attribute(o), value_(o.value_) {}
  GX_Color_By_Block& operator=(const GX_Color_By_Block& o) {
    value_ = o.value_;
    return *this;
  }
  bool val() const { return value_; }
  GX_ID object_id() const override { return gx_id::id_color_by_block; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

 private:
  bool value_ = false;
};

// Colour-index tables shared with the exchange plug-in and the viewer control; the kernel
// reads none of them. acad_color: the AutoCAD Color Index palette as 0x00BBGGRR with index 0
// and 7 black; print_color: printing colours (starts as acad_color); print_width: printing
// line widths (all 0); use_plot_style: false until a plot-style table is loaded.
extern "C" {
ZYKERN_API extern uint32_t acad_color[256];
ZYKERN_API extern uint32_t print_color[256];
ZYKERN_API extern double print_width[256];
ZYKERN_API extern bool use_plot_style;
}
