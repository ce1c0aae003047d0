#pragma once

// GX_Object_Background: the fill source of an area, either a raster image (tiled as a
// pattern brush) or a solid colour, with its file record. A hatch holds one for its image
// fill and stores it with save and load.
//
// Ownership: owns its image, the bitmap made from it and its brush; copies make their own
// (a copy never shares a GDI object with its source).

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class CxImage;
class GX_File_IO;
class Zy_Pt_List;
class Zy_Tran;
class Zy_Void_List;

class ZYKERN_API GX_Object_Background {
 public:
  GX_Object_Background();
  GX_Object_Background(const GX_Object_Background& other);
  GX_Object_Background& operator=(const GX_Object_Background& other);
  virtual ~GX_Object_Background();

  // Keeps the path and fills from the picture in that file (no fill when it cannot be read).
  void init_image(const char* path);
  // Fills from the image (ownership taken; null leaves no fill).
  void init_cximage(std::unique_ptr<CxImage> image);
  // A solid fill of the colour 0x00BBGGRR; any image is dropped.
  void init_color(int32_t color);

  // Paint closed outlines as one path, stroked with the pen selected in dc and filled with
  // the background's brush, so inner loops leave holes under the DC's fill mode. draw_loops
  // takes a list of Zy_Loop* (nulls skipped), draw_lines one outline of points; both map the
  // points through t. Nothing without a brush or a DC; the DC's brush is put back.
  void draw_loops(HDC dc, Zy_Tran& t, Zy_Void_List& loops) const;
  void draw_lines(HDC dc, Zy_Tran& t, Zy_Pt_List& points) const;

  CxImage* image() const { return image_.get(); }
  HBRUSH brush() const { return brush_; }
  int32_t mode() const { return mode_; }
  void mode(int32_t m) { mode_ = m; }
  const std::string& image_file() const { return image_file_; }

  // The mode (32-bit), the image file path (string form), then the picture encoded in the
  // format the path's extension names as a 32-bit byte count and the bytes (0 without one).
  GX_Result save(GX_File_IO& io) const;
  // Reads the record back. The byte count is checked against a cap and the data left; a
  // picture that does not decode leaves no image (the record itself was read whole).
  GX_Result load(GX_File_IO& io);

  // The image type for a file name's extension (0 when unknown: detect from the content).
  static uint32_t image_type_for(const std::string& path);

 private:
  void release_brush();

  std::unique_ptr<CxImage> image_;
  HBITMAP bitmap_ = nullptr;
  HBRUSH brush_ = nullptr;
  int32_t mode_ = 0;
  std::string image_file_;
  bool solid_ = false;
  int32_t color_ = 0;
};
