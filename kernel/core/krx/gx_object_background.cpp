/*
 * Turns a picture or a colour into a GDI brush, paints outlines with it and stores the picture in
 * a file record. Pictures from a path, from a record or from a copy all pass through init_cximage,
 * and colours through init_color; both free the old handles before making new ones. The draw
 * methods look only at the brush, so a background whose picture could not be decoded paints
 * nothing.
 */
#include "kernel/core/krx/gx_object_background.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_limits.h"
#include "kernel/core/gx_string.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

// Runs `figures` inside one path filled with `brush` and stroked with the DC's pen.
template <typename Figures>
void fill_path(HDC dc, HBRUSH brush, Figures figures) {
  // GDI does not delete a brush that is still selected, so the old one must go back before
  // release_brush can free ours.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  BeginPath(dc);
  figures();
  EndPath(dc);
  // This also closes open figures, so an outline need not repeat its first point.
  StrokeAndFillPath(dc);
  if (old) SelectObject(dc, old);
}

}  // namespace

GX_Object_Background::GX_Object_Background() = default;

// The member initialisers have already run, so the assignment's release_brush meets null handles.
GX_Object_Background::GX_Object_Background(const GX_Object_Background& other) { *this = other; }

GX_Object_Background& GX_Object_Background::operator=(const GX_Object_Background& other) {
  if (this == &other) return *this;
  mode_ = other.mode_;
  image_file_ = other.image_file_;
  // The handles are rebuilt from the image or colour; a copied handle would be deleted by both
  // owners.
  if (other.image_)
    init_cximage(std::make_unique<CxImage>(*other.image_));
  else if (other.solid_)
    init_color(other.color_);
  else {
    release_brush();
    image_.reset();
    solid_ = false;
  }
  return *this;
}

GX_Object_Background::~GX_Object_Background() { release_brush(); }

void GX_Object_Background::release_brush() {
  // Deleting a pattern brush leaves its bitmap alive, so each is deleted. Nulling them makes a
  // second call harmless.
  if (brush_) DeleteObject(reinterpret_cast<HGDIOBJ>(brush_));
  if (bitmap_) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap_));
  brush_ = nullptr;
  bitmap_ = nullptr;
}

uint32_t GX_Object_Background::image_type_for(const std::string& path) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return CXIMAGE_FORMAT_UNKNOWN;
  // "a/B.JPG" gives "JPG", lowered to "jpg" below. With "a.b/pic" the last dot is in the folder
  // name, so "b/pic" matches nothing and the type is unknown.
  std::string ext = path.substr(dot + 1);
  // The cast matters for path bytes above 127, since tolower is undefined for negative values
  // other than EOF.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* ext;
    uint32_t type;
  } kTypes[] = {{"bmp", CXIMAGE_FORMAT_BMP}, {"gif", CXIMAGE_FORMAT_GIF},
                {"jpg", CXIMAGE_FORMAT_JPG}, {"jpeg", CXIMAGE_FORMAT_JPG},
                {"png", CXIMAGE_FORMAT_PNG}, {"ico", CXIMAGE_FORMAT_ICO},
                {"tif", CXIMAGE_FORMAT_TIF}, {"tiff", CXIMAGE_FORMAT_TIF},
                {"tga", CXIMAGE_FORMAT_TGA}, {"pcx", CXIMAGE_FORMAT_PCX},
                {"wbmp", CXIMAGE_FORMAT_WBMP}, {"wmf", CXIMAGE_FORMAT_WMF},
                {"jp2", CXIMAGE_FORMAT_JP2}, {"j2k", CXIMAGE_FORMAT_JPC},
                {"jpc", CXIMAGE_FORMAT_JPC}, {"pgx", CXIMAGE_FORMAT_PGX},
                {"pnm", CXIMAGE_FORMAT_PNM}, {"ppm", CXIMAGE_FORMAT_PNM},
                {"ras", CXIMAGE_FORMAT_RAS}};
  for (const auto& t : kTypes)
    if (ext == t.ext) return t.type;
  return CXIMAGE_FORMAT_UNKNOWN;
}

void GX_Object_Background::init_image(const char* path) {
  image_file_ = path ? path : "";
  auto image = std::make_unique<CxImage>(image_file_.c_str(), image_type_for(image_file_));
  init_cximage(image->IsValid() ? std::move(image) : nullptr);
}

void GX_Object_Background::init_cximage(std::unique_ptr<CxImage> image) {
  release_brush();
  solid_ = false;
  image_ = std::move(image);
  // An invalid image is still held, but gets no brush.
  if (!image_ || !image_->IsValid()) return;
  // Made without a device context, so a background works with no window open.
  bitmap_ = image_->MakeBitmap(nullptr);
  if (bitmap_) brush_ = CreatePatternBrush(bitmap_);
}

void GX_Object_Background::draw_loops(HDC dc, Zy_Tran& t, Zy_Void_List& loops) const {
  if (!dc || !brush_) return;
  fill_path(dc, brush_, [&] {
    for (Zy_Void_Node* n = loops.head(); n; n = n->next())
      if (auto* loop = static_cast<const Zy_Loop*>(n->data())) loop->draw(dc, t);
  });
}

void GX_Object_Background::draw_lines(HDC dc, Zy_Tran& t, Zy_Pt_List& points) const {
  if (!dc || !brush_) return;
  fill_path(dc, brush_, [&] {
    std::vector<POINT> px;
    px.reserve(size_t(points.count()));
    // Truncated like the loops' points, so both forms cover the same pixels.
    for (const Zy_Pt& p : points.to_vector()) px.push_back(zy_pixel_point(p * t));
    if (px.size() >= 2) Polyline(dc, px.data(), int(px.size()));
  });
}

void GX_Object_Background::init_color(int32_t color) {
  release_brush();
  image_.reset();
  solid_ = true;
  color_ = color;
  brush_ = CreateSolidBrush(COLORREF(color));
}

GX_Result GX_Object_Background::save(GX_File_IO& io) const {
  GX_TRY(io.write(mode_));
  GX_TRY(GX_String(image_file_.c_str()).serialize(io));
  std::vector<BYTE> bytes;
  if (image_ && image_->IsValid()) {
    uint32_t type = image_type_for(image_file_);
    // Without a known extension the bytes are PNG, and load passes the unknown type for the same
    // path.
    if (type == CXIMAGE_FORMAT_UNKNOWN) type = CXIMAGE_FORMAT_PNG;
    // load rejects a count above this cap as corrupt, so a larger picture is written as a zero
    // count.
    if (!image_->Encode(bytes, type) || bytes.size() > size_t(GX_Krx_Read_Limits::kMaxImageBytes))
      bytes.clear();
  }
  GX_TRY(io.write(int32_t(bytes.size())));
  if (bytes.empty()) return gx_result::ok;
  return io.write(int(bytes.size()), bytes.data());
}

GX_Result GX_Object_Background::load(GX_File_IO& io) {
  int32_t mode = 0;
  GX_TRY(io.read(mode));
  GX_String path;
  GX_TRY(path.materialize(io));
  int32_t n = 0;
  GX_TRY(io.read(n));
  // Members change only after all three leading fields were read, so a failure up to here leaves
  // the background as it was.
  mode_ = mode;
  image_file_ = path.to_cp936();
  if (n <= 0) {
    init_cximage(nullptr);
    return gx_result::ok;
  }
  if (n > GX_Krx_Read_Limits::kMaxImageBytes) return gx_result::corrupt_data;
  // Checked before the buffer is allocated, so a false count cannot claim memory for data the file
  // lacks.
  GX_TRY(io.check_count(n, 1));
  std::vector<BYTE> bytes(static_cast<size_t>(n));
  GX_TRY(io.read(n, bytes.data()));
  auto image = std::make_unique<CxImage>(bytes.data(), DWORD(n), image_type_for(image_file_));
  init_cximage(image->IsValid() ? std::move(image) : nullptr);
  return gx_result::ok;
}
