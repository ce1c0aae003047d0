#pragma once

// GX_Image: a picture in an axis-aligned rectangle of the drawing (centre, width, height in
// drawing units). The picture is a raster image (possibly the frames of an animated GIF,
// stepped by a timer of the entity's own), or an enhanced metafile. A raster image can be
// clipped by loops in pixel coordinates (x from the left, y from the top) and turned into
// vector points, one coloured point per pixel.
//
// Loading: an image read by file name gets its picture on its first paint. A worker thread
// only decodes; the entity takes the picture in on the GUI thread (at the next paint, or
// when the worker's finish notice arrives there) and the views showing its drawing repaint.
// The worker holds only a shared job, never the entity: deleting the image while its picture
// loads is safe, the decoded picture is then dropped. The worker is joined by the next load
// and when the application object or the library goes, never left running.
//
// A picture that several images show is drawn smaller than it from a copy scaled once for
// that size, not scaled again for each image.
//
// The encoded bytes a picture was read from are kept and written back unchanged as long as
// the pixels were not changed, so saving never re-encodes (and never loses quality).
//
// Ownership: owns its images, frames, metafile, clip loops, vector points and timer.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "zybase/zy_void_list.h"

class CxImage;
class GX_Picture_Share;
class QTimer;
class Zy_Loop;

namespace gx_prop {
// Codes an image answers besides the drawable's.
enum GX_Image_Prop : int32_t {
  prop_image_centre = -3,
  prop_image_move_centre = -6,  // write only
  prop_image_left_top = -9,     // read only
  prop_image_right_bottom = -10,
  prop_image_angle = -102,  // writing turns the pixels; the stored angle stays
  prop_image_width = -109,
  prop_image_height = -110,
  prop_image_pixel_height = -206,  // read only
  prop_image_pixel_width = -207,
  prop_image_alpha = -208,
  prop_image_corner_transparent = -216,  // write only
  prop_image_frame_interval = -220,      // write only, milliseconds
  prop_image_only_save_name = -229,
  prop_image_file = -300,  // write only: replaces the picture
};
}  // namespace gx_prop

// One vector point of an image: position in drawing units and colour.
struct GX_Image_Point {
  double x = 0.0;
  double y = 0.0;
  uint32_t color = 0;
};

// The folder image files named in drawings are looked up in ("" = the drawing's own folder).
ZYKERN_API const std::string& gx_opening_image_directory();
ZYKERN_API void gx_set_opening_image_directory(const char* dir);
// 1 while a picture loads in the background.
ZYKERN_API int gx_loading_image_flag();
// Waits until no picture loads (tests and shutdown); false on timeout.
ZYKERN_API bool gx_wait_image_loader(int timeout_ms);

// The image type code of a file name's extension (bmp 1, gif 2, jpg/jpeg 3, png 4, ico 5,
// tif/tiff 6, tga 7, pcx 8, wbmp 9, wmf/emf 10, jp2/j2k 11, jpc/j2c 12, pgx 13,
// pnm/pgm/ppm 14, ras 15), 0 for any other extension, -1 without a '.'.
ZYKERN_API int FindImageType(const char* path);

// The decoded pictures of one drawing's images, while the drawing is read: each file is
// read and decoded once, and every image naming it shows that one picture. The pictures
// decoded together may hold at most `max_pixels` pixels; a file that would pass that is not
// decoded, and its images show their frames and names.
class ZYKERN_API GX_Picture_Share {
 public:
  // Two 8192 x 8192 pictures, about 512 MB of pixels.
  static constexpr uint64_t kDefaultMaxPixels = uint64_t(1) << 27;
  // Longest side of the copy a larger picture is drawn from: the window and picture export
  // show no more, and drawing scales that copy, not the whole picture, for every image.
  static constexpr uint32_t kMaxShownSide = 2048;
  // Files named in the note, at most.
  static constexpr size_t kListed = 32;

  explicit GX_Picture_Share(uint64_t max_pixels = kDefaultMaxPixels) : max_pixels_(max_pixels) {}
  GX_Picture_Share(const GX_Picture_Share&) = delete;
  GX_Picture_Share& operator=(const GX_Picture_Share&) = delete;

  struct Picture {
    std::shared_ptr<CxImage> image;  // null: not readable, not decodable, or over the budget
    std::shared_ptr<const CxImage> shown;  // the smaller copy drawn; null: the picture itself
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    bool cut = false;  // left out for the budget
  };
  // The picture of a file (CP936 path), decoded on the first ask.
  const Picture& get(const std::string& path, int type);

  uint64_t max_pixels() const { return max_pixels_; }
  // Pixels of the pictures decoded so far.
  uint64_t decoded_pixels() const { return pixels_; }
  // Files left without their picture for the budget: how many, and the first kListed.
  size_t cut_count() const { return cut_count_; }
  const std::vector<std::string>& cut_files() const { return cut_files_; }
  // One sentence naming what the budget cut; "" when nothing was.
  std::string note() const;

 private:
  bool over_budget(uint64_t pixels) const { return pixels > max_pixels_ - std::min(pixels_, max_pixels_); }
  void cut(const std::string& path);

  uint64_t max_pixels_;
  uint64_t pixels_ = 0;
  size_t cut_count_ = 0;
  std::vector<std::string> cut_files_;
  std::unordered_map<std::string, Picture> pictures_;
};

class ZYKERN_API GX_Image : public GX_Drawable {
 public:
  // Largest picture record and vector-point array a file may carry.
  static constexpr int32_t kMaxPictureBytes = 256 * 1024 * 1024;
  static constexpr int64_t kMaxVectorPoints = 16 * 1024 * 1024;
  static constexpr int32_t kDefaultFrameMs = 100;

  GX_Image();
  explicit GX_Image(CxImage*);
  ~GX_Image() override;

  GX_ID object_id() const override { return gx_id::id_image; }
  GX_Type object_type() const override { return gx_id::type_image; }
  void lose(GX_Object_List& list) override;
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Into an existing image (false for another kind) or a new one: geometry, format, a copy
  // of the pixels and the clip loops.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;
  // The extents' centre (snap_inside_frame with snap_centre), the right-bottom corner, or inside:
  // snap_inside_frame. With a fixed screen size and a shown view: the centre, or within that many
  // pixels about it.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  void translate(const Zy_Tran& t, int16_t mode) override;

  CxImage* image() const { return image_.get(); }
  // Replaces the picture (ownership taken); the kept encoded bytes go.
  void image(CxImage* img);
  // Whether another image shows the same decoded picture (images naming one file share it;
  // a change to the pixels of one gives it a copy of its own first).
  bool shares_picture_with(const GX_Image& other) const {
    return image_ && image_ == other.image_;
  }
  // Mirrors the picture left to right: a copy of its own first when other images show it,
  // and the kept encoded bytes go.
  void mirror_pixels();
  // The frames of an animated picture (empty otherwise).
  const std::vector<std::unique_ptr<CxImage>>& image_array() const { return frames_; }
  int32_t array_size() const { return int32_t(frames_.size()); }
  CxImage* frame(int i) const;
  int32_t current_frame() const { return cur_frame_; }
  // Steps to the next frame (wrapping); what the timer does.
  void advance_frame();
  bool timer_running() const;
  const Zy_Pt& center() const { return center_; }
  void center(const Zy_Pt& p) { center_ = p; }
  double width() const { return width_; }
  void width(double w) { width_ = w; }
  double height() const { return height_; }
  void height(double h) { height_ = h; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }
  uint16_t alpha() const { return alpha_; }
  void alpha(uint16_t a) { alpha_ = a; }
  HENHMETAFILE emf() const { return emf_; }
  // Takes the metafile (the old one is deleted).
  void emf(HENHMETAFILE m);
  const char* get_filename() const { return has_name_ ? filename_.c_str() : nullptr; }
  void set_filename(const char* name);
  // The named file was not found where the drawing was read: the image keeps its name and
  // shows its frame, and no load of the name is tried.
  void picture_not_found() { load_failed_ = true; }
  uint16_t image_format() const { return format_; }
  void image_format(uint16_t f) { format_ = f; }
  Zy_Void_List& loop_list() { return loops_; }
  // Appends one closed loop per Zy_Pt_List* of the list.
  void loop_list(Zy_Void_List& point_lists);
  bool is_clipped() const { return clipped_; }
  void is_clipped(bool c) { clipped_ = c; }
  bool only_save_filename() const { return only_name_; }
  void only_save_filename(bool v) { only_name_ = v; }
  const std::vector<GX_Image_Point>& vector_points() const { return vpts_; }
  // The encoded bytes the picture came from (empty once the pixels changed).
  const std::vector<uint8_t>& encoded_bytes() const;
  Zy_Pt lt() const;
  Zy_Pt rb() const;
  Zy_Pt lb() const;
  Zy_Pt rt() const;

  // Loads a raster picture from a file when the image has none; false when it has one or
  // the file does not decode.
  bool init_cximage(const char* name, int type);
  // The same through the pictures shared by one drawing's images: a file decoded already is
  // not decoded again, and one beyond the drawing's pixel budget leaves the image without its
  // picture (false).
  bool init_cximage(const char* name, int type, GX_Picture_Share& share);
  // Loads a (possibly animated) picture; frames start the animation timer.
  bool init_image_array(const char* name, const Zy_Pt& centre);
  // A metafile picture (WMF or EMF) from a file; its size in 0.01 mm becomes width/height.
  bool LoadPictureFile(const char* name);
  // The metafile from a copy of Windows-metafile bits.
  bool set_winmeta_filebits(uint32_t size, const uint8_t* bytes);
  // Vector points from the pixels (colours when just made or recolour).
  void create_vector_pts(bool recolour);
  // The vector points made again from centre, width and height, all with colours, and one
  // pointer per pixel row, top row first (valid until the points change); empty without
  // pixels.
  const std::vector<GX_Image_Point*>& get_pts();
  // The picture copied onto dc with its transparent colour made white.
  void print_image(HDC dc, const RECT& r) const;
  // The vector points as pixels on dc.
  void draw_pts(HDC dc, const Zy_Tran& view) const;
  // Marks the display points of the selected circle on dc over the picture (the picture
  // itself is never changed).
  void draw_image_by_loops(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, Zy_Void_List& selection);
  // Whether a clip of `image` by the `count` points could be drawn: an image and at least
  // three points. Nothing is changed.
  bool draw_image_by_loops_ex(CxImage* image, Zy_Pt* pts, int count) const {
    return image && pts && count >= 3;
  }

 private:
  struct Load_Job;
  void start_load(const std::string& path);
  bool adopt_loaded();
  void start_timer(int ms);
  void stop_timer();
  void clear_picture();
  void pixels_changed() { encoded_.reset(); }
  // The picture to change: a copy of its own when other images show it too.
  CxImage* own_image();
  bool load_file_bytes(const std::string& path, std::vector<uint8_t>& bytes) const;
  // The vector points over the rectangle from (left, bottom) spanning the given sizes.
  void fill_vector_pts(double left, double bottom, double span_x, double span_y, bool recolour);
  std::string resolve_stored_name(const std::string& stored, GX_File_IO& io) const;
  // The file-name label shown while the image has no picture: the name without its folder,
  // and its box (false when none is shown).
  static constexpr double kLabelShare = 8;        // label height: the frame's smaller side / 8
  static constexpr double kLabelCharWidth = 0.6;  // of the label height, per byte
  static constexpr long kMinLabelPixels = 3, kMaxLabelPixels = 4096;
  std::string label() const;
  bool label_box(Zy_Pt& left_top, Zy_Pt& right_bottom) const;

  std::shared_ptr<CxImage> image_;
  std::shared_ptr<const CxImage> shown_;  // drawn in place of a large shared picture
  const CxImage* drawn() const { return shown_ ? shown_.get() : image_.get(); }
  std::vector<std::unique_ptr<CxImage>> frames_;
  int32_t cur_frame_ = 0;
  Zy_Pt center_;
  double height_ = 100.0;
  double width_ = 100.0;
  double angle_ = 0.0;
  uint16_t alpha_ = 0;
  HENHMETAFILE emf_ = nullptr;
  int32_t pic_width_ = 0;
  int32_t pic_height_ = 0;
  std::string filename_;
  bool has_name_ = false;
  std::string load_path_;  // where the picture of a stored name is read from
  bool load_failed_ = false;  // the named file could not be read: not tried again each frame
  uint16_t format_ = 6;
  Zy_Void_List loops_;
  bool clipped_ = false;
  bool only_name_ = false;
  std::vector<GX_Image_Point> vpts_;
  std::vector<GX_Image_Point*> rows_;
  std::shared_ptr<const std::vector<uint8_t>> encoded_;
  uint16_t encoded_format_ = 0;
  std::shared_ptr<Load_Job> job_;
  std::unique_ptr<QTimer> timer_;
};

// Creates an image from a picture file and adds it to the drawing; null (nothing added) when
// the file does not decode.
class GX_Operation;
class GX_Drawing;
ZYKERN_API GX_Image* api_gx_create_image(GX_Operation& op, const char* path, const Zy_Pt& centre);
ZYKERN_API GX_Image* api_gx_create_image(GX_Drawing& d, const char* path, const Zy_Pt& centre);
// The same for a possibly animated picture, into the active operation's drawing.
ZYKERN_API GX_Image* api_gx_create_gif(const char* path, const Zy_Pt& centre);
// Renders the curve entities of a list (or of a drawing's entity list) into a 24-bit bitmap
// `height_px` pixels high, as wide as the entities' extents make it, on white; the file type
// follows the extension (BMP for an unknown one). The three reserved values are accepted and
// not used. False (no file) for degenerate extents, a size beyond the export cap, or a failed
// save.
ZYKERN_API bool api_out_put_image(const char* path, int32_t reserved_a, int32_t height_px,
                                  int32_t reserved_c, int32_t reserved_d, Zy_Void_List& list);
ZYKERN_API bool api_out_put_image(const char* path, int32_t reserved_a, int32_t height_px,
                                  int32_t reserved_c, int32_t reserved_d, GX_Drawing* drawing);
// Draws the polyline through `pts`, mapped by `t`, in `colour` (a COLORREF); `reserved` is not
// used.
ZYKERN_API void draw_ptset_to_image(CxImage* img, const Zy_Pt_Set& pts, const Zy_Tran& t,
                                    int32_t colour, int16_t reserved);
// Draws the line from `a` to `b` (pixels) in `colour`; `reserved` is not used.
ZYKERN_API void draw_line_to_image(CxImage* img, const Zy_Pt& a, const Zy_Pt& b, int32_t colour,
                                   int16_t reserved);
