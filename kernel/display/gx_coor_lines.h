#pragma once

// GX_Coor_Lines: the decorations a view draws at the start of each frame: the axes icon and
// either a labelled grid in drawing units or a quarter grid fixed to the window, chosen by
// the settings of the view's operation (flag[1] icon, flag[2] drawing grid, flag[14] window
// grid; long[20] grid colour).
//
// Ownership: owns its icon tables (copies own theirs).

#include <array>
#include <cstdint>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"

class GX_Draw_Render;
class Zy_Tran;

class ZYKERN_API GX_Coor_Lines {
 public:
  static constexpr int kIconPoints = 28;
  static constexpr int kIconLines = 7;

  GX_Coor_Lines();
  virtual ~GX_Coor_Lines();

  void draw(HDC dc, const Zy_Tran& t, GX_Draw_Render& r);
  // The icon, two pixels per icon unit: at the drawing origin when it is in view, else ten
  // pixels in from the view's left and bottom edges. Nothing for a degenerate transform.
  void draw_coor(HDC dc, const Zy_Tran& t, GX_Draw_Render& r);
  // Lines every row / column spacing over (0, 0)-(columns x spacing, rows x spacing),
  // every second one labelled.
  void draw_grid(HDC dc, const Zy_Tran& t, GX_Draw_Render& r);
  // Five vertical and five horizontal pixel lines at quarters of r's client area, labelled
  // with the drawing coordinates under them.
  void draw_grid_screen(HDC dc, GX_Draw_Render& r);

  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  double row_spacing() const { return row_spacing_; }
  double column_spacing() const { return column_spacing_; }
  const std::array<Zy_Pt, kIconPoints>& icon_points() const { return points_; }
  const std::array<int32_t, kIconLines>& icon_counts() const { return counts_; }

 private:
  std::array<Zy_Pt, kIconPoints> points_;
  std::array<int32_t, kIconLines> counts_;
  int32_t lines_ = kIconLines;
  int32_t rows_ = 60;
  int32_t columns_ = 100;
  double row_spacing_ = 10.0;
  double column_spacing_ = 10.0;
};
