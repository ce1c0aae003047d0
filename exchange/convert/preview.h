#pragma once

// The picture a DWG or DXF file stores of itself, painted into a caller's device context
// for a file dialog. Only the header and the picture are read, never the drawing.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zydwg {

struct Preview_Data {
  std::vector<uint8_t> header;
  std::vector<uint8_t> bitmap;    // a device-independent bitmap without its file header
  std::vector<uint8_t> metafile;  // a Windows metafile, possibly with a placeable header
  std::vector<uint8_t> png;       // newer files store a PNG instead
  bool empty() const { return bitmap.empty() && metafile.empty() && png.empty(); }
};

// Fills `data` from the ".dwg"/".dxf" file at `path` (system code page; the extension in any
// case). Anything else, an unreadable file or one without a picture leaves it empty.
void read_preview_data(Preview_Data& data, const char* path);

struct Fit_Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A w x h picture scaled down (never up) to fit W x H and centred, relative to the target's
// corner. Empty for an empty picture or target.
Fit_Rect fit_preview_rect(int w, int h, int W, int H);

// Paints the bitmap (or else the PNG, or else the metafile) fitted into (x, y, W, H). A
// picture whose stated sizes do not agree with its bytes is not painted. True when painted.
bool draw_preview_data(const Preview_Data& data, HDC dc, int x, int y, int W, int H);

// Reads and paints; true when a picture was painted.
bool Draw_DWG_DXF_Preview(HDC dc, const char* path, int x, int y, int W, int H);

}  // namespace zydwg
