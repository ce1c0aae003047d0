/*
 * Holds a drawing's picture entity: it loads encoded bytes, decodes them, draws, picks and
 * transforms the result, and writes it back to a record. Pixels sit behind shared pointers so
 * several images can show one decoded file, and own_image() separates an image from the others
 * before its pixels change. The source bytes stay beside the pixels, which lets serialize() write
 * them back unaltered. draw() joins the paths: it adopts a finished background load, or starts
 * one, then shows frames, points, a metafile, a placeholder or the bitmap. rect() follows centre,
 * size and clip loops only after build_draw() runs.
 */
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_rect_pick.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_clip_polygon.h"
#include "kernel/entities/gx_entity_io.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zyimage/cx_image.h"

using namespace gx_prop;

namespace {

// Runs during static initialisation and ties the record letter to the factory. The letter must
// stay the one serialize() writes, or saved images would find no maker on reading.
GX_Krx_Registration reg_image('G', &gx_krx_make<GX_Image>);

constexpr double kPi = 3.14159265358979323846;

std::string& opening_dir() {
  static std::string dir;
  return dir;
}

// 1 from the moment start_load() claims the loader until the worker is finishing, else 0. The
// exchange from 0 to 1 is what keeps loading to one picture at a time.
std::atomic<int> g_loading{0};
std::mutex g_loader_mutex;
std::condition_variable g_loader_idle;

bool finite_pt(const Zy_Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// ---- Globals and FindImageType ----

const std::string& gx_opening_image_directory() { return opening_dir(); }
void gx_set_opening_image_directory(const char* dir) { opening_dir() = dir ? dir : ""; }
int gx_loading_image_flag() { return g_loading.load(); }

// Returns false when the timeout passes first. True means the worker has decoded and posted its
// report, not that the image holds the picture: that happens when the posted call runs or at the
// next draw().
bool gx_wait_image_loader(int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_loader_mutex);
  return g_loader_idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return g_loading.load() == 0; });
}

// Gives -1 for a null path or one without a dot, and 0 for an extension not in the table, so
// "plan.JPG" gives 3 and "plan.xyz" gives 0. Code that passes the result on as a format first
// raises negative values to 0.
int FindImageType(const char* path) {
  if (!path) return -1;
  const std::string s(path);
  const size_t dot = s.rfind('.');
  if (dot == std::string::npos) return -1;
  std::string ext;
  // Lower-case ASCII only; a double-byte character (lead byte >= 0x80) is kept whole, and a
  // lead byte at the very end takes nothing after it.
  for (size_t i = dot + 1; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      ext += char(c);
      // The second byte of such a character can itself lie in 'A' to 'Z', and lower-casing it
      // would turn the character into a different one.
      if (i + 1 < s.size()) ext += s[++i];
      continue;
    }
    ext += (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
  }
  static const struct {
    const char* ext;
    int code;
  } table[] = {{"bmp", 1},  {"jpg", 3},  {"jpeg", 3}, {"gif", 2},  {"png", 4},  {"ico", 5},
               {"tiff", 6}, {"tif", 6},  {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10},
               {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13},
               {"ras", 15}, {"pnm", 14}, {"pgm", 14}, {"ppm", 14}};
  for (const auto& row : table)
    if (ext == row.ext) return row.code;
  return 0;
}

// ---- Background loading ----

struct GX_Image::Load_Job {
  // Guards result, bytes and done, which the worker fills and adopt_loaded() takes. The path needs
  // no lock, because it is set before the thread starts and not changed afterwards.
  std::mutex m;
  std::string path;
  std::unique_ptr<CxImage> result;
  std::vector<uint8_t> bytes;
  // Tells a load still running from one that ended without a picture: done with a null result is
  // what makes adopt_loaded() record a failure.
  bool done = false;
  // Touched on the GUI thread only.
  GX_Image* owner = nullptr;
};

namespace {
// The file is opened at its end so that the position gives the size, which is checked before
// anything is allocated. Empty files are refused too, and so is a failed position query, which
// yields -1. After a false result the buffer may already have been resized, so its content must
// not be used.
bool read_capped(const std::string& cp936_path, std::vector<uint8_t>& out) {
  std::ifstream f(zy::to_native_path(cp936_path), std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamoff size = f.tellg();
  if (size <= 0 || uint64_t(size) > CxImage::kMaxInputBytes) return false;
  out.resize(size_t(size));
  f.seekg(0);
  return bool(f.read(reinterpret_cast<char*>(out.data()), size));
}
}  // namespace

namespace {
// The pictures of a KRX file read whole, shared by its images for that read.
struct Krx_Pictures final : GX_Krx_Stream::Read_Share {
  GX_Picture_Share share;
  std::string note() const override { return share.note(); }
};

// The share of the whole-file read `io` belongs to; null for other reads, whose images load
// their pictures when first drawn.
GX_Picture_Share* read_pictures(GX_File_IO& io) {
  auto* krx = dynamic_cast<GX_Krx_Stream*>(&io);
  if (!krx || !krx->whole_read()) return nullptr;
  // Taken by reference, so the share created for the first image of a read is found by the images
  // after it. If the slot already holds a share of another kind, the cast below gives null and the
  // image loads its picture when drawn.
  std::unique_ptr<GX_Krx_Stream::Read_Share>& slot = krx->read_share();
  if (!slot) slot = std::make_unique<Krx_Pictures>();
  auto* pictures = dynamic_cast<Krx_Pictures*>(slot.get());
  return pictures ? &pictures->share : nullptr;
}
}  // namespace

bool GX_Image::load_file_bytes(const std::string& path, std::vector<uint8_t>& bytes) const {
  return read_capped(path, bytes);
}

namespace {

// The thread that decodes pictures, one at a time and never detached: the next load, the end
// of the application object and the library's unloading each join it, so no loader outlives
// what it reports to. Its report goes to the application's thread, and only while that lives.
class Picture_Loader {
 public:
  static Picture_Loader& get() {
    static Picture_Loader loader;
    return loader;
  }
  // Destroying a std::thread that is still joinable terminates the process, so the join has to
  // happen before the member goes.
  ~Picture_Loader() { join(); }

  void start(std::function<void()> work) {
    // Done before the thread exists, so that app_ is already set when a very quick load calls
    // post().
    watch_application();
    std::lock_guard<std::mutex> lock(thread_mutex_);
    // The last load has ended (a new one starts only then): this join is at once.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(std::move(work));
  }

  // Runs `f` on the application's thread, when one is there and not ending.
  void post(std::function<void()> f) {
    // Held across the queueing as well as the test. Otherwise the application could begin to end
    // between the two, and the call would be queued to an object being destroyed.
    std::lock_guard<std::mutex> lock(app_mutex_);
    // Queued, so the worker does not wait for the call to run. Without an application the report
    // is dropped, and the picture waits in the job until draw() adopts it.
    if (app_) QMetaObject::invokeMethod(app_, std::move(f), Qt::QueuedConnection);
  }

  // The worker takes the job's mutex, app_mutex_ and g_loader_mutex but not thread_mutex_, so
  // waiting for it with this lock held cannot block the thread being waited for.
  void join() {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Called where loads start, on the application's thread.
  void watch_application() {
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard<std::mutex> lock(app_mutex_);
    // The routine is added once for each application object. Without this test each load would add
    // another one to run at the end.
    if (!app || app == app_) return;
    app_ = app;
    qAddPostRoutine(&Picture_Loader::application_ending);
  }

  static void application_ending() {
    Picture_Loader& l = get();
    {
      // The lock must be released before the join. The worker may be about to enter post(), which
      // needs app_mutex_, and joining it with the mutex held would leave both threads waiting for
      // ever.
      std::lock_guard<std::mutex> lock(l.app_mutex_);
      l.app_ = nullptr;
    }
    l.join();
  }

  std::mutex thread_mutex_;
  std::thread thread_;
  std::mutex app_mutex_;
  QCoreApplication* app_ = nullptr;
};

// Every view showing the drawing the image is in repaints (every view, for an image of no
// drawing): not only the one that last had the mouse.
void repaint_views_of(const GX_Drawable& e) {
  GX_Drawing* d = e.drawing();
  for (Zy_Void_Node* n = g_operation_list.head(); n; n = n->next()) {
    auto* op = static_cast<GX_Operation*>(n->data());
    if (op && (!d || op->drawing() == d)) op->invalidate();
  }
}

}  // namespace

void GX_Image::start_load(const std::string& path) {
  int idle = 0;
  // An image that loses the claim leaves job_ empty, so draw() tries again the next time it is
  // painted.
  if (!g_loading.compare_exchange_strong(idle, 1)) return;  // one load at a time
  job_ = std::make_shared<Load_Job>();
  job_->path = path;
  job_->owner = this;
  // The worker and the posted call share the job rather than the image. The destructor clears
  // job_->owner, so when an image is deleted during its load the job lives on, its report finds no
  // owner, and the result is dropped with the last share.
  std::shared_ptr<Load_Job> job = job_;
  Picture_Loader::get().start([job] {
    std::vector<uint8_t> bytes;
    std::unique_ptr<CxImage> img;
    if (read_capped(job->path, bytes)) {
      img = std::make_unique<CxImage>(bytes.data(), DWORD(bytes.size()), CXIMAGE_FORMAT_UNKNOWN);
      if (!img->IsValid()) img.reset();
    }
    {
      // Reading and decoding run without the lock, so a draw() that looks at the job in the
      // meantime waits only for these moves.
      std::lock_guard<std::mutex> lock(job->m);
      job->result = std::move(img);
      job->bytes = std::move(bytes);
      job->done = true;
    }
    // The GUI thread takes the picture in and repaints, unless the image is gone by then.
    Picture_Loader::get().post([job] {
      GX_Image* owner = job->owner;
      if (owner && owner->adopt_loaded()) repaint_views_of(*owner);
    });
    {
      // Changed under the waiter's mutex. If it changed between the waiter testing the condition
      // and going to sleep, the notification would be lost and the waiter would sit until its
      // timeout.
      std::lock_guard<std::mutex> lock(g_loader_mutex);
      g_loading = 0;
    }
    g_loader_idle.notify_all();
  });
}

namespace {

// Copies of pictures scaled down to the size frames draw them at: the images showing one
// picture at one size (a hundred placements of one plan) scale it once, not once each, and a
// repaint at the same zoom scales nothing. The last few are kept, each with a weak share of
// its picture, so a picture that goes is never matched again.
class Scaled_Pictures {
 public:
  // Entries are ordered by last use, newest first, so the one dropped from the end is the one
  // unused for longest.
  static constexpr size_t kKept = 8;
  // Counts pixels, at four bytes each. A copy of 2048 x 2048 is exactly 4194304 pixels and is
  // still kept; one more row is refused, and the caller then draws the larger picture directly.
  static constexpr int64_t kMaxPixels = int64_t(4) << 20;  // 16 MB a copy

  static Scaled_Pictures& get() {
    static Scaled_Pictures cache;
    return cache;
  }

  // `source` scaled to w x h; null when that is no smaller, too large to keep, or fails.
  // Any share of a picture (const or not), taken by reference: see the match below.
  template <class Picture>
  std::shared_ptr<const CxImage> scaled(const std::shared_ptr<Picture>& source, int64_t w,
                                        int64_t h) {
    if (!source || w <= 0 || h <= 0 || w * h > kMaxPixels) return nullptr;
    // A copy pays only when it has fewer pixels than its source. An 800 x 600 picture drawn at 400
    // x 300 is scaled, 120000 against 480000 pixels; drawn at 800 x 600 or larger it is not.
    if (w * h >= int64_t(source->GetWidth()) * source->GetHeight()) return nullptr;
    // Held through the scaling as well, so when two threads want the same copy the second waits
    // and then finds the entry instead of scaling again.
    std::lock_guard<std::mutex> lock(mutex_);
    // An address alone does not identify a picture, since a new one can be allocated where a freed
    // one stood. The expiry test and the two owner_before() calls also demand the same living
    // control block, which a newcomer does not have.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // Matched without taking a share: a share taken here, even for a moment, would change
      // the use count that the bands of a frame read to choose the copy.
      if (it->key != source.get() || it->w != w || it->h != h || it->source.expired() ||
          it->source.owner_before(source) || source.owner_before(it->source))
        continue;
      // Moves the hit to the front and shifts the entries before it back by one, which keeps the
      // order by last use.
      std::rotate(entries_.begin(), it, it + 1);
      return entries_.front().copy;
    }
    const QImage small =
        source->ToQImage().scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto copy = std::make_shared<CxImage>();
    if (small.isNull() || !copy->FromQImage(small)) return nullptr;
    // The weak share neither keeps the picture alive nor adds to its use count, on which
    // own_image() and draw() base their decisions.
    entries_.insert(entries_.begin(), Entry{source, source.get(), w, h, copy});
    if (entries_.size() > kKept) entries_.pop_back();
    return copy;
  }

 private:
  struct Entry {
    std::weak_ptr<const CxImage> source;
    const CxImage* key;
    int64_t w, h;
    std::shared_ptr<const CxImage> copy;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace

// Called from draw() and from the worker's posted call; whichever comes first takes the picture,
// and the other finds the job gone. Returns true only when a picture was taken in, so no job, a
// running load and a failed load all give false.
bool GX_Image::adopt_loaded() {
  if (!job_) return false;
  std::unique_ptr<CxImage> img;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> lock(job_->m);
    if (!job_->done) return false;
    img = std::move(job_->result);
    bytes = std::move(job_->bytes);
  }
  // The posted call may still be in the event queue. It holds its own share of the job and must
  // find no owner there once the result has been taken.
  job_->owner = nullptr;
  job_.reset();
  if (!img) {
    // Stops draw() from reading the same unusable file again at each repaint.
    load_failed_ = true;
    return false;
  }
  // Read before the move below, which leaves img empty.
  encoded_format_ = uint16_t(img->GetType());
  image_ = std::move(img);
  encoded_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

// ---- Shared pictures ----

const GX_Picture_Share::Picture& GX_Picture_Share::get(const std::string& path, int type) {
  // The entry is made before the file is read. A file that is missing, undecodable or beyond the
  // budget therefore leaves an entry without an image, and later requests in this share get that
  // at once instead of trying again. The type matters only at the first request for a path.
  auto [it, fresh] = pictures_.try_emplace(path);
  Picture& pic = it->second;
  if (!fresh) return pic;
  std::vector<uint8_t> bytes;
  if (!read_capped(path, bytes)) return pic;
  const DWORD kind = DWORD(std::max(type, 0));
  // The header's size first, so a picture beyond the budget costs no decoding.
  DWORD w = 0, h = 0;
  if (CxImage::DeclaredSize(bytes.data(), DWORD(bytes.size()), kind, w, h) &&
      over_budget(uint64_t(w) * h)) {
    cut(path);
    return pic;
  }
  auto img = std::make_shared<CxImage>(bytes.data(), DWORD(bytes.size()), kind);
  if (!img->IsValid()) return pic;
  // Checked again on the decoded size, because the header may have given no size or a different
  // one.
  const uint64_t pixels = uint64_t(img->GetWidth()) * img->GetHeight();
  if (over_budget(pixels)) {
    cut(path);
    return pic;
  }
  // Counted once for each file, however many images go on to show it.
  pixels_ += pixels;
  const uint32_t side = std::max(img->GetWidth(), img->GetHeight());
  if (side > kMaxShownSide) {
    // Scaled once here, so each image draws a small copy instead of the whole picture.
    const double k = double(kMaxShownSide) / side;
    // Both sides shrink by one factor, but to no less than a pixel: a strip 1 pixel high with k =
    // 0.5 would otherwise truncate to height 0 and give no image.
    const QImage small = img->ToQImage().scaled(std::max(1, int(img->GetWidth() * k)),
                                                std::max(1, int(img->GetHeight() * k)),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto copy = std::make_shared<CxImage>();
    // When scaling fails, shown stays null and the images draw the full picture instead.
    if (!small.isNull() && copy->FromQImage(small)) pic.shown = std::move(copy);
  }
  pic.image = std::move(img);
  pic.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return pic;
}

// Each cut file is counted, but only the first kListed names are stored, so the note stays short
// when a drawing names very many files.
void GX_Picture_Share::cut(const std::string& path) {
  pictures_[path].cut = true;
  ++cut_count_;
  if (cut_files_.size() < kListed) cut_files_.push_back(path);
}

// Empty when nothing was cut. With a.jpg and b.jpg cut, the English text ends in "(2): a.jpg,
// b.jpg."; when there are more files than stored names, dots follow the last name.
std::string GX_Picture_Share::note() const {
  if (!cut_count_) return {};
  std::string s = std::string(zy::ui_pick("以下图片超出每个图形 ", "Pictures beyond the ")) +
                  std::to_string(max_pixels_) +
                  zy::ui_pick(" 像素的解码限额，只显示其边框（",
                              " decoded pixels a drawing may hold, shown as their frames (") +
                  std::to_string(cut_count_) + zy::ui_pick(" 个）：", "):");
  for (size_t i = 0; i < cut_files_.size(); ++i) s += (i ? ", " : " ") + cut_files_[i];
  if (cut_count_ > cut_files_.size()) s += ", ...";
  return s + ".";
}

// ---- Construction ----

GX_Image::GX_Image() = default;
GX_Image::GX_Image(CxImage*) : GX_Image() {}

GX_Image::~GX_Image() {
  if (job_) job_->owner = nullptr;
  stop_timer();
  emf(nullptr);
  // The list stores untyped pointers, and the loops behind them belong to this image, so each is
  // deleted through its real type before the list is emptied.
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) delete static_cast<Zy_Loop*>(n->data());
  loops_.emptyYourself();
}

// An image taken out of its list can live on, and its timer would go on stepping frames and
// repainting views.
void GX_Image::lose(GX_Object_List& list) {
  stop_timer();
  GX_Drawable::lose(list);
}

// Takes ownership of img. The smaller copy and the source bytes belong to the former picture;
// kept, they would be drawn or saved in place of the new one.
void GX_Image::image(CxImage* img) {
  image_.reset(img);
  shown_.reset();
  encoded_.reset();
}

const std::vector<uint8_t>& GX_Image::encoded_bytes() const {
  static const std::vector<uint8_t> none;
  return encoded_ ? *encoded_ : none;
}

// To be called before each change to the pixels. A picture held elsewhere too is copied first:
// with a hundred images on one plan, mirroring one copies the pixels for that one and leaves the
// other ninety-nine as they were. Returns null without a picture. The smaller copy goes as well,
// since draw() prefers it and would show the old pixels.
CxImage* GX_Image::own_image() {
  shown_.reset();  // the pixels are about to change
  if (image_ && image_.use_count() > 1) image_ = std::make_shared<CxImage>(*image_);
  return image_.get();
}

void GX_Image::mirror_pixels() {
  if (CxImage* own = own_image()) {
    own->Mirror();
    pixels_changed();
  }
}

CxImage* GX_Image::frame(int i) const {
  return i >= 0 && i < int(frames_.size()) ? frames_[size_t(i)].get() : nullptr;
}

// Takes ownership of the handle and deletes the one it replaces. Setting the current handle again
// must not delete it, hence the comparison; null just releases it.
void GX_Image::emf(HENHMETAFILE m) {
  if (emf_ && emf_ != m) DeleteEnhMetaFile(emf_);
  emf_ = m;
}

// A null name and an empty one differ only in has_name_. The path to load starts out equal to the
// name, but materialize() later sets them apart: the name as stored, and the file it was resolved
// to.
void GX_Image::set_filename(const char* name) {
  has_name_ = name != nullptr;
  filename_ = name ? name : "";
  load_path_ = filename_;
}

// Copies the points into new closed loops, so the caller keeps its lists, and adds them to the
// loops already there. Coordinates are picture pixels with y running down from the top edge, as
// build_draw(), draw() and pick() take them.
void GX_Image::loop_list(Zy_Void_List& point_lists) {
  for (Zy_Void_Node* n = point_lists.head(); n; n = n->next()) {
    const auto* pl = static_cast<const Zy_Pt_List*>(n->data());
    if (!pl) continue;
    auto* l = new Zy_Loop();
    for (Zy_Pt_Node* p = pl->head(); p; p = p->next()) l->add(p->pt);
    l->closed(true);
    l->build_rect();
    loops_.add(l);
  }
}

// Drawing y runs upwards, so the top is the larger y. Centre (10, 10) with width 4 and height 2
// gives left top (8, 11) and right bottom (12, 9). The stored angle plays no part in the four
// corners.
Zy_Pt GX_Image::lt() const { return Zy_Pt(center_.x - width_ / 2, center_.y + height_ / 2, 0); }
Zy_Pt GX_Image::rt() const { return Zy_Pt(center_.x + width_ / 2, center_.y + height_ / 2, 0); }
Zy_Pt GX_Image::lb() const { return Zy_Pt(center_.x - width_ / 2, center_.y - height_ / 2, 0); }
Zy_Pt GX_Image::rb() const { return Zy_Pt(center_.x + width_ / 2, center_.y - height_ / 2, 0); }

// Drops frames, pixels, source bytes and vector points. The name, the size, the clip loops and the
// metafile stay.
void GX_Image::clear_picture() {
  stop_timer();
  frames_.clear();
  cur_frame_ = 0;
  image_.reset();
  shown_.reset();
  encoded_.reset();
  vpts_.clear();
  rows_.clear();
}

// Does nothing when a picture is already present, so a caller that wants to replace one must run
// clear_picture() first. The members are set only after decoding succeeds, and a failure leaves
// the image as it was.
bool GX_Image::init_cximage(const char* name, int type) {
  if (image_ || !name) return false;
  std::vector<uint8_t> bytes;
  if (!load_file_bytes(name, bytes)) return false;
  auto img = std::make_unique<CxImage>(bytes.data(), DWORD(bytes.size()), DWORD(std::max(type, 0)));
  if (!img->IsValid()) return false;
  encoded_format_ = uint16_t(img->GetType());
  image_ = std::move(img);
  encoded_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

// Takes shares of what the first image naming this file decoded, so no pixels are copied. False
// covers a missing file, one that does not decode and one the budget cut.
bool GX_Image::init_cximage(const char* name, int type, GX_Picture_Share& share) {
  if (image_ || !name) return false;
  const GX_Picture_Share::Picture& pic = share.get(name, type);
  if (!pic.image) return false;
  encoded_format_ = uint16_t(pic.image->GetType());
  image_ = pic.image;
  shown_ = pic.shown;
  encoded_ = pic.bytes;
  return true;
}

bool GX_Image::init_image_array(const char* name, const Zy_Pt& centre) {
  if (!name) return false;
  // The old picture is gone even when the new file turns out to be unreadable.
  clear_picture();
  std::vector<uint8_t> bytes;
  if (!load_file_bytes(name, bytes)) return false;
  const int type = std::max(FindImageType(name), 0);
  auto first = std::make_unique<CxImage>(bytes.data(), DWORD(bytes.size()), DWORD(type));
  if (!first->IsValid()) return false;
  const LONG n = std::min<LONG>(first->GetNumFrames(), CxImage::kMaxFrames);
  width_ = first->GetWidth();
  height_ = first->GetHeight();
  center_ = centre;
  encoded_format_ = uint16_t(first->GetType());
  format_ = uint16_t(first->GetType() ? first->GetType() : format_);
  image_ = std::move(first);
  // Copied rather than moved, because the frames below are decoded from the same bytes.
  encoded_ = std::make_shared<const std::vector<uint8_t>>(bytes);
  if (n >= 2) {
    // Frames are decoded up to a pixel budget, so a file of many large frames stays bounded.
    uint64_t budget = CxImage::kMaxPixelBytes;
    for (LONG i = 0; i < n; ++i) {
      auto f = std::make_unique<CxImage>();
      f->SetFrame(i);
      if (!f->Decode(bytes.data(), DWORD(bytes.size()), DWORD(type))) break;
      // Four bytes a pixel, so a frame of 1000 x 1000 takes 4000000 from the budget. The
      // comparison comes before the subtraction because the budget is unsigned and would wrap
      // round to a huge value. The frame that does not fit is dropped, and the animation runs with
      // those before it.
      const uint64_t px = uint64_t(f->GetWidth()) * f->GetHeight() * 4;
      if (px > budget) break;
      budget -= px;
      frames_.push_back(std::move(f));
    }
    // A single frame is no animation; image_ already shows it, and draw() would otherwise prefer
    // the frame list.
    if (frames_.size() < 2) frames_.clear();
    if (!frames_.empty()) start_timer(kDefaultFrameMs);
  }
  build_draw();
  return true;
}

bool GX_Image::set_winmeta_filebits(uint32_t size, const uint8_t* bytes) {
  if (!bytes || size == 0 || size > CxImage::kMaxInputBytes) return false;
  HENHMETAFILE m = SetWinMetaFileBits(size, bytes, nullptr, nullptr);
  if (!m) return false;
  emf(m);
  return true;
}

bool GX_Image::LoadPictureFile(const char* name) {
  if (!name) return false;
  std::vector<uint8_t> bytes;
  if (!load_file_bytes(name, bytes)) return false;
  HENHMETAFILE m = nullptr;
  // An enhanced metafile begins with a header record of type 1 and carries its signature at byte
  // 40, so 44 bytes are needed before that can be compared. Anything else is tried as an old-style
  // metafile.
  const bool is_emf = bytes.size() >= 44 && bytes[0] == 1 && bytes[1] == 0 && std::memcmp(&bytes[40], " EMF", 4) == 0;
  if (is_emf) {
    m = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  } else {
    // A placeable header (22 bytes) may precede the metafile itself.
    size_t skip = bytes.size() > 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A ? 22 : 0;
    // The 22 bytes are skipped only when the file is longer than that, and an empty file was
    // refused on reading, so at least one byte is passed on.
    m = SetWinMetaFileBits(UINT(bytes.size() - skip), bytes.data() + skip, nullptr, nullptr);
  }
  if (!m) return false;
  ENHMETAHEADER h;
  // Until emf() takes the handle nothing owns it, so a failure here has to delete it.
  if (!GetEnhMetaFileHeader(m, sizeof(h), &h)) {
    DeleteEnhMetaFile(m);
    return false;
  }
  emf(m);
  // The frame is measured in hundredths of a millimetre. A picture 210 mm wide gives 21000, and
  // the image becomes 21000 drawing units wide.
  pic_width_ = h.rclFrame.right - h.rclFrame.left;
  pic_height_ = h.rclFrame.bottom - h.rclFrame.top;
  width_ = pic_width_;
  height_ = pic_height_;
  return true;
}

// ---- Timer ----

bool GX_Image::timer_running() const { return timer_ && timer_->isActive(); }

void GX_Image::start_timer(int ms) {
  stop_timer();
  // Timers live on the Qt event loop; without one the frames step only when asked.
  if (!QCoreApplication::instance() || frames_.empty() || ms <= 0) return;
  timer_ = std::make_unique<QTimer>();
  // The timer belongs to this image and the connection ends with it, so the captured pointer
  // cannot outlive the image. A hidden image neither steps nor repaints, and goes on from the same
  // frame when shown again.
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (!general().visibility() || frames_.empty()) return;
    advance_frame();
    repaint_views_of(*this);
  });
  timer_->start(ms);
}

void GX_Image::stop_timer() { timer_.reset(); }

void GX_Image::advance_frame() {
  if (frames_.empty()) return;
  // Wraps to the start: with three frames the order is 0, 1, 2, 0.
  cur_frame_ = (cur_frame_ + 1) % int32_t(frames_.size());
}

// ---- Display ----

bool GX_Image::label_box(Zy_Pt& left_top, Zy_Pt& right_bottom) const {
  // The label stands in for a picture, so it exists only while there is a name and nothing else to
  // show.
  if (image_ || emf_ || !frames_.empty() || !has_name_) return false;
  const std::string name = label();
  const double side = std::min(std::fabs(width_), std::fabs(height_));
  // Written as a negation so that a NaN size is refused along with zero.
  if (name.empty() || !(side > 0) || !std::isfinite(side)) return false;
  // In drawing units, so the drawing's extents hold it whatever the view's scale: zoom all
  // then shows it whole.
  const double h = side / kLabelShare, pad = h / 4;
  // The box begins a quarter of the text height inside the left top corner. Its width grows with
  // the bytes of the name, so a long name reaches beyond the image's frame, which is why
  // build_draw() adds the box to the extents.
  left_top = Zy_Pt(center_.x - std::fabs(width_) / 2 + pad, center_.y + std::fabs(height_) / 2 - pad, 0);
  right_bottom = Zy_Pt(left_top.x + double(name.size()) * h * kLabelCharWidth, left_top.y - h, 0);
  return true;
}

// With no separator the search gives npos, and adding 1 wraps it to 0, so the whole name is kept.
std::string GX_Image::label() const { return filename_.substr(filename_.find_last_of("/\\") + 1); }

// Derives rect() from the centre, size, label and clip loops. The setters for centre, width and
// height do not call it, so rect() keeps its old value until the caller does.
void GX_Image::build_draw() {
  const Zy_Pt c[2] = {lt(), rb()};
  rect().init_by_pts(c, 2);
  Zy_Pt label_lt, label_rb;
  if (label_box(label_lt, label_rb)) {
    const Zy_Pt k[4] = {lt(), rb(), label_lt, label_rb};
    rect().init_by_pts(k, 4);
  }
  if (clipped_ && !loops_.is_empty() && image_ && image_->GetWidth() && image_->GetHeight()) {
    bool any = false;
    Zy_Rect px;
    for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
      auto* l = static_cast<Zy_Loop*>(n->data());
      if (!l->build_rect()) continue;
      const Zy_Rect& r = *l->rect();
      if (any && same_point(r.lt(), Zy_Pt()) && same_point(r.rb(), Zy_Pt())) continue;
      if (!any) {
        px = r;
        any = true;
      } else {
        const Zy_Pt k[4] = {px.lt(), px.rb(), r.lt(), r.rb()};
        px.init_by_pts(k, 4);
      }
    }
    if (any) {
      const double pw = image_->GetWidth(), ph = image_->GetHeight();
      const double left = center_.x - width_ / 2, top = center_.y + height_ / 2;
      const double x0 = std::min(px.lt().x, px.rb().x), x1 = std::max(px.lt().x, px.rb().x);
      const double y0 = std::min(px.lt().y, px.rb().y), y1 = std::max(px.lt().y, px.rb().y);
      // Converts loop pixels to drawing units, turning y over. For a picture of 200 x 100 pixels,
      // 20 x 10 units about the origin, a loop from (50, 20) to (100, 40) gives x from -10 + 50 /
      // 200 * 20 = -5 to 0 and y from 5 - 2 = 3 to 1.
      const Zy_Pt k[2] = {Zy_Pt(left + x0 / pw * width_, top - y0 / ph * height_, 0),
                          Zy_Pt(left + x1 / pw * width_, top - y1 / ph * height_, 0)};
      rect().init_by_pts(k, 2);
    }
  }
  // Moves existing points to the new extents without reading their colours again, unless the
  // number of pixels has changed.
  if (!vpts_.empty() && image_) create_vector_pts(false);
}

void GX_Image::create_vector_pts(bool recolour) {
  fill_vector_pts(rect().lt().x, std::min(rect().lt().y, rect().rb().y),
                  std::fabs(rect().rb().x - rect().lt().x), std::fabs(rect().lt().y - rect().rb().y),
                  recolour);
}

const std::vector<GX_Image_Point*>& GX_Image::get_pts() {
  // rows_ holds pointers into vpts_, so the two are cleared together and the returned rows are
  // good only until the points are rebuilt. The result is empty without a picture or when it has
  // more than kMaxVectorPoints pixels.
  vpts_.clear();
  rows_.clear();
  fill_vector_pts(center_.x - width_ / 2, center_.y - height_ / 2, width_, height_, true);
  if (vpts_.empty()) return rows_;
  const size_t w = size_t(image_->GetWidth()), h = size_t(image_->GetHeight());
  rows_.reserve(h);
  // Points are stored bottom row first, but the rows are handed out top first: with three rows,
  // rows_[0] points at vpts_[2 * w]. The decrement inside the test lets the unsigned counter reach
  // row 0 and stop.
  for (size_t r = h; r-- > 0;) rows_.push_back(&vpts_[r * w]);
  return rows_;
}

void GX_Image::fill_vector_pts(double left, double bottom, double span_x, double span_y,
                               bool recolour) {
  if (!image_) return;
  const int64_t w = image_->GetWidth(), h = image_->GetHeight();
  if (w <= 0 || h <= 0 || w * h > kMaxVectorPoints) return;
  const bool fresh = int64_t(vpts_.size()) != w * h;
  if (fresh) {
    vpts_.assign(size_t(w * h), GX_Image_Point());
    rows_.clear();
  }
  // The step divides the span by the number of pixels, so a point marks its pixel's left and
  // bottom edge. Five pixels over 10 units lie at 0, 2, 4, 6 and 8, not at 10.
  const double sx = span_x / double(w), sy = span_y / double(h);
  for (int64_t r = 0; r < h; ++r)
    for (int64_t c = 0; c < w; ++c) {
      GX_Image_Point& p = vpts_[size_t(r * w + c)];
      p.x = left + double(c) * sx;
      p.y = bottom + double(r) * sy;
      if (fresh || recolour) {
        // Row 0 of the picture is its bottom row, matching p.y, which rises with r.
        const RGBQUAD q = image_->GetPixelColor(LONG(c), LONG(r), false);
        p.color = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
      }
    }
}

void GX_Image::draw_pts(HDC dc, const Zy_Tran& view) const {
  if (!dc || !image_) return;
  for (const GX_Image_Point& p : vpts_) {
    const POINT px = gx_pixel::map(Zy_Pt(p.x, p.y, 0), view);
    SetPixel(dc, px.x, px.y, p.color);
  }
}

void GX_Image::print_image(HDC dc, const RECT& r) const {
  if (!dc || !image_) return;
  // The steps below change palette and alpha, and the picture may be shared and still on screen,
  // so they work on a copy.
  CxImage copy(*drawn());
  const RGBQUAD white{255, 255, 255, 0};
  copy.SetTransColor(white);
  if (copy.GetTransIndex() >= 0 && copy.GetPalette()) copy.SetPaletteColor(BYTE(copy.GetTransIndex()), white);
  copy.AlphaDelete();
  copy.Stretch(dc, r, SRCCOPY);
}

void GX_Image::draw_image_by_loops(HDC dc, Zy_Qdc&, Zy_Tran& view, Zy_Void_List& selection) {
  if (!dc || selection.is_empty()) return;
  auto* first = static_cast<GX_Object*>(selection.head()->data());
  // Only the first selected object counts, and only if it is a circle. Its outline points are
  // marked one device pixel each.
  if (!first || first->object_id() != gx_id::id_circle) return;
  // The marks go on the device context only; the picture stays as it was.
  if (auto* d = dynamic_cast<GX_Drawable*>(first)) {
    Zy_Pt_List list;
    d->get_pt_list(list, 0);
    std::vector<Zy_Pt> v = list.to_vector();
    if (v.size() < 2) return;
    for (const Zy_Pt& p : v) {
      const POINT px = gx_pixel::map(p, view);
      SetPixel(dc, px.x, px.y, RGB(0, 255, 0));
    }
  }
}

void GX_Image::draw(HDC hdc, Zy_Qdc& qdc, Zy_Tran& view) {
  // A context passed in hdc also selects print_image() further down; without one the picture is
  // drawn normally on the context of qdc.
  HDC dc = hdc ? hdc : qdc.GetDC();
  if (!dc) return;
  // Drawing adopts a picture loaded meanwhile and may start a load: the bands of a frame,
  // which draw an image on several threads, take turns.
  static std::mutex drawing;
  std::lock_guard<std::mutex> turn(drawing);
  const POINT a = gx_pixel::map(lt(), view), b = gx_pixel::map(rb(), view);
  // The view may turn or mirror the corners, so the rectangle is put in order here; later code
  // relies on left <= right and top <= bottom.
  const RECT screen{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // While dragging only the outline is drawn, in a mode where drawing it a second time restores
  // what was underneath. Returning here also means that no load is adopted or started.
  if (g_is_rubbering) {
    const int old = SetROP2(dc, R2_NOTXORPEN);
    const Zy_Pt c[5] = {lt(), rt(), rb(), lb(), lt()};
    gx_pixel::polyline(dc, c, 5, view);
    SetROP2(dc, old);
    return;
  }
  adopt_loaded();
  // Frames, vector points and pictures all go to the DC being drawn (print and export
  // included), through the transform given.
  if (!frames_.empty()) {
    if (CxImage* f = frame(cur_frame_)) f->Draw(dc, screen);
  } else if (!vpts_.empty()) {
    draw_pts(dc, view);
  } else {
    HRGN clip = nullptr;
    if (clipped_ && !loops_.is_empty() && image_ && image_->GetWidth() && image_->GetHeight()) {
      std::vector<POINT> pts;
      std::vector<INT> counts;
      const double pw = image_->GetWidth(), ph = image_->GetHeight();
      const double sw = double(screen.right - screen.left), sh = double(screen.bottom - screen.top);
      for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
        const std::vector<Zy_Pt> lp = static_cast<const Zy_Loop*>(n->data())->points();
        if (lp.size() < 3) continue;
        std::vector<Zy_Pt> sp;
        // Scales picture pixels to device pixels: x = 50 in a picture 200 wide, drawn 400 wide
        // from screen.left = 10, gives trunc(100 + 0.5) + 10 = 110.
        for (const Zy_Pt& p : lp)
          sp.push_back(Zy_Pt(std::trunc(p.x / pw * sw + 0.5) + screen.left, std::trunc(p.y / ph * sh + 0.5) + screen.top, 0));
        const std::vector<POINT> px = gx_clip::polygon_pixels(sp, gx_clip::surface_box(dc));
        // A loop with too few points adds neither points nor a count, which keeps the two arrays
        // in step for the region call.
        if (px.size() < 3) continue;
        pts.insert(pts.end(), px.begin(), px.end());
        counts.push_back(INT(px.size()));
      }
      if (!counts.empty()) {
        // In this fill mode an area covered by two loops is outside the region, so a loop within
        // another cuts a hole.
        clip = CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), ALTERNATE);
        SelectClipRgn(dc, clip);
      }
    }
    if (emf_) {
      PlayEnhMetaFile(dc, emf_, &screen);
    } else if (!image_) {
      const std::string& path = load_path_;
      // The running job and the failure flag both block a new start, so repeated repaints do not
      // queue the same file again. Until the load ends, the outline and label below are what
      // shows.
      if (has_name_ && !path.empty() && !job_ && !load_failed_) start_load(path);
      // Without its picture (a file not found, or not read yet) the image shows where it
      // sits and what it names, as a missing reference is shown.
      const Zy_Pt c[5] = {lt(), rt(), rb(), lb(), lt()};
      gx_pixel::polyline(dc, c, 5, view);
      Zy_Pt label_lt, label_rb;
      if (label_box(label_lt, label_rb)) {
        // Fixed-pitch characters sized to the label's box, so the text stays within it.
        const std::string name = label();
        const POINT p = gx_pixel::map(label_lt, view), q = gx_pixel::map(label_rb, view);
        RECT box{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
        const long px_h = long(box.bottom) - box.top;
        // label_box() returned true, so the name has at least one byte to divide by. A box 120
        // pixels wide for 12 bytes gives characters 10 wide.
        const long px_w = (long(box.right) - box.left) / long(name.size());
        // When the text would be too small or too large on the screen, only the outline is drawn.
        if (px_h >= kMinLabelPixels && px_h <= kMaxLabelPixels && px_w >= 1) {
          HFONT font = CreateFontA(int(px_h), int(px_w), 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                   OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY,
                                   FIXED_PITCH | FF_MODERN, "");
          HGDIOBJ old = SelectObject(dc, font);
          const int mode = SetBkMode(dc, TRANSPARENT);
          DrawTextA(dc, name.c_str(), int(name.size()), &box, DT_LEFT | DT_NOCLIP);
          SetBkMode(dc, mode);
          // The old font goes back in first, since an object still selected in a context must not
          // be deleted.
          SelectObject(dc, old);
          DeleteObject(font);
        }
      }
    } else if (hdc) {
      print_image(hdc, screen);
    } else {
      // Only a picture no image changes in place: a shared one (each copies it before a
      // change) or the share's own smaller copy.
      const bool shared = shown_ || image_.use_count() > 1;
      // No share of the picture is taken here, not even a moment's: the bands of one frame
      // draw this image at once, and a share held by one would count as shared to another.
      const int64_t w = int64_t(screen.right) - screen.left, h = int64_t(screen.bottom) - screen.top;
      std::shared_ptr<const CxImage> copy;
      // A picture held by this image alone may be changed in place by own_image(). The cache
      // matches by identity, not content, and would go on giving a copy of the old pixels. A null
      // copy means the picture is drawn from its full size.
      if (shared) copy = shown_ ? Scaled_Pictures::get().scaled(shown_, w, h)
                                : Scaled_Pictures::get().scaled(image_, w, h);
      if (copy) copy->Draw(dc, screen);
      else if (shown_) shown_->Draw(dc, screen);
      else image_->Draw(dc, screen);
    }
    if (clip) {
      // Removed before the selection frame is drawn, so the frame is not cut along the loops.
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
    }
  }
  if (is_selected()) {
    const COLORREF c = COLORREF(gx_context::settings().get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
    GX_Paint_Scope pen(dc, CreatePen(PS_DOT, 1, c), nullptr);
    // An empty brush, so the rectangle draws its border and leaves the picture visible.
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, screen.left, screen.top, screen.right, screen.bottom);
    SelectObject(dc, old);
  }
}

// Key points are tried before the body, so a click near one snaps to it. A hit on the body leaves
// the point where it was and gives the code 3083.
bool GX_Image::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int& second,
                    GX_Mouse_Tool*) {
  const Zy_Rect& r = rect();
  const int32_t* size = scr_size();
  Zy_Tran view;
  const GX_Kernel_Context* context = gx_context::active();
  if (size[0] > 0 && size[1] > 0 && context && context->view_transform(view)) {
    // A fixed screen size: the picture is that many pixels about its mapped centre.
    if (gx_pick_rect_centre(r, p, tol, snapped, code, second)) return true;
    const Zy_Pt mc = r.center() * view, mp = p * view;
    // Compared in device pixels, so the area does not change with the zoom. The halving is in
    // integers plus one: a size of 40 or 41 accepts up to 21 pixels either side of the centre.
    if (std::fabs(mp.x - mc.x) > size[0] / 2 + 1 || std::fabs(mp.y - mc.y) > size[1] / 2 + 1)
      return false;
    snapped = p;
    code = 3083;
    return true;
  }
  if (gx_pick_rect_keys(r, p, tol, snapped, code, second)) return true;
  if (clipped_) {
    if (loops_.is_empty() || !image_ || width_ == 0.0 || height_ == 0.0) return false;
    const double left = center_.x - width_ / 2, top = center_.y + height_ / 2;
    // The reverse of the conversion in build_draw(): with 200 pixels across 20 units from -10, a
    // click at x = -5 is pixel 200 * 5 / 20 = 50.
    const Zy_Pt px(double(image_->GetWidth()) * (p.x - left) / width_,
                   double(image_->GetHeight()) * (top - p.y) / height_, 0);
    if (static_cast<const Zy_Loop*>(loops_.head()->data())->is_pt_in_loop(px) <= 0) return false;
  } else {
    const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
    // Widened by the tolerance on all four sides, so a click just off the edge still hits.
    if (p.x < r.lt().x - tol || p.x > r.rb().x + tol || p.y < y0 - tol || p.y > y1 + tol) return false;
  }
  snapped = p;
  code = 3083;
  return true;
}

// The image stays parallel to the axes, so its new size is the box around its moved corners. An
// image of 4 x 2 turned by 90 degrees becomes 2 x 4; turned by 45 degrees it becomes about 4.24 x
// 4.24. The pixels are not turned.
void GX_Image::translate(const Zy_Tran& t, int16_t mode) {
  const Zy_Pt c[4] = {lt() * t, rt() * t, rb() * t, lb() * t};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Zy_Pt& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // A transform that overflows leaves the image as it was, since nothing has been stored yet.
  if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return;
  width_ = x1 - x0;
  height_ = y1 - y0;
  center_ = center_ * t;
  // With another mode rect() is not updated here, and the caller has to run build_draw().
  if (mode == 1) build_draw();
}

// ---- Copy and properties ----

bool GX_Image::copy_to(GX_Object*& target) {
  // A null target receives a new image; one of another type is refused and left untouched.
  GX_Image* img = nullptr;
  const bool fresh = !target;
  if (fresh) {
    img = new GX_Image();
  } else {
    img = dynamic_cast<GX_Image*>(target);
    if (!img) return false;
  }
  // Copying an image onto itself would delete its loops before they are read.
  if (img != this) {
    img->center_ = center_;
    img->format_ = format_;
    // The copy gets its own pixels. The smaller picture and the source bytes can be shared,
    // because they are replaced as a whole and not edited.
    img->image_ = image_ ? std::make_shared<CxImage>(*image_) : nullptr;
    img->shown_ = shown_;
    img->encoded_ = encoded_;
    img->encoded_format_ = encoded_format_;
    img->height_ = height_;
    img->width_ = width_;
    img->angle_ = angle_;
    img->alpha_ = alpha_;
    img->clipped_ = clipped_;
    for (Zy_Void_Node* n = img->loops_.head(); n; n = n->next()) delete static_cast<Zy_Loop*>(n->data());
    img->loops_.emptyYourself();
    for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
      img->loops_.add(new Zy_Loop(*static_cast<const Zy_Loop*>(n->data())));
  }
  if (fresh) target = img;
  return GX_Drawable::copy_to(target);
}

Zy_Pt GX_Image::get_point(int n, int sub) const {
  switch (n) {
    case prop_image_centre: return center_;
    // Both corners come from rect(), so they follow the clip loops and show the state of the last
    // build_draw().
    case prop_image_left_top: return rect().lt();
    case prop_image_right_bottom: return rect().rb();
    default: return GX_Drawable::get_point(n, sub);
  }
}

double GX_Image::get_real(int n, int sub) const {
  switch (n) {
    case prop_image_angle: return angle_;
    case prop_image_width: return width_;
    case prop_image_height: return height_;
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Image::get_int(int n, int sub) const {
  switch (n) {
    case prop_image_pixel_height: return image_ ? int32_t(image_->GetHeight()) : 0;
    case prop_image_pixel_width: return image_ ? int32_t(image_->GetWidth()) : 0;
    case prop_image_alpha: return alpha_;
    case prop_image_only_save_name: return only_name_ ? 1 : 0;
    default: return GX_Drawable::get_int(n, sub);
  }
}

void GX_Image::set_real(int32_t n, double value, int32_t sub) {
  // Infinite and NaN values are dropped before they can reach the size or the rotation.
  if (!std::isfinite(value)) return;
  switch (n) {
    case prop_image_angle:
      // Turns the pixels only; the stored angle keeps its value.
      if (!image_ || value == 0.0) return;
      modify_real(n, angle_);
      // Quarter turns only move pixels and lose nothing. Other angles are resampled and given in
      // degrees, so 0.5236 becomes about 30. The modify_ calls in these setters receive the old
      // value, so they come before the change.
      if (std::fabs(value - kPi / 2) <= resabs)
        own_image()->RotateLeft();
      else if (std::fabs(value + kPi / 2) <= resabs)
        own_image()->RotateRight();
      else
        own_image()->Rotate2(float(value / kPi * 180.0), nullptr, CxImage::IM_BILINEAR, CxImage::OM_BACKGROUND,
                        nullptr, true, false);
      pixels_changed();
      return;
    case prop_image_width:
      if (value == width_) return;
      modify_real(n, width_);
      width_ = value;
      return;
    case prop_image_height:
      if (value == height_) return;
      modify_real(n, height_);
      height_ = value;
      return;
    default:
      GX_Drawable::set_real(n, value, sub);
  }
}

void GX_Image::set_int(int32_t n, int32_t value, int32_t sub) {
  switch (n) {
    case prop_image_alpha:
      if (!image_) return;
      modify_long(n, alpha_);
      if (!image_->AlphaIsValid()) own_image()->AlphaCreate();
      // Clamped before the cast, which would otherwise turn 300 into 44. The alpha plane has to
      // exist first, hence the creation above.
      own_image()->AlphaSet(BYTE(std::clamp(value, 0, 255)));
      pixels_changed();
      return;
    case prop_image_corner_transparent:
      if (CxImage* own = own_image()) {
        // The pixel at (0, 0) decides what becomes transparent. Index and colour are both set, so
        // pictures with a palette and those without are covered.
        own->SetTransIndex(own->GetPixelIndex(0, 0));
        own->SetTransColor(own->GetPixelColor(0, 0, false));
        pixels_changed();
      }
      GX_Drawable::set_int(n, value, sub);
      return;
    case prop_image_frame_interval:
      if (!frames_.empty() && value > 0) start_timer(value);
      return;
    case prop_image_only_save_name:
      // The value is reduced to a flag before the comparison, so going from 1 to 5 is no change
      // and records nothing.
      if ((value > 0) == only_name_) return;
      modify_long(n, only_name_ ? 1 : 0);
      only_name_ = value > 0;
      return;
    default:
      GX_Drawable::set_int(n, value, sub);
  }
}

void GX_Image::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n == prop_image_centre || n == prop_image_move_centre) {
    // An unchanged centre records nothing. The move itself leaves rect() alone until build_draw()
    // runs.
    if (!finite_pt(value) || value == center_) return;
    modify_point(n, center_);
    center_ = value;
    return;
  }
  GX_Drawable::set_point(n, value, sub);
}

void GX_Image::set_string(int32_t n, const char* value, int32_t sub) {
  if (n != prop_image_file) return GX_Drawable::set_string(n, value, sub);
  if (!value) return;
  modify_string(n, get_filename() ? get_filename() : "");
  // Needed before init_cximage(), which refuses to load over a picture that is present.
  clear_picture();
  if (zy::path_extension(value) == ".gif" || zy::path_extension(value) == ".GIF")
    init_image_array(value, center_);
  else
    init_cximage(value, FindImageType(value));
}

// ---- Record ----

GX_Result GX_Image::serialize(GX_File_IO& io) const {
  // The order and width of these writes is the record format, which materialize() reads back field
  // by field. Each GX_TRY leaves at the first failure, so a failed save may leave part of a record
  // behind.
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('G')));
  GX_TRY(const_cast<GX_Image*>(this)->save_xdata(io));
  GX_TRY(io.write_position(center_));
  GX_TRY(io.write(uint8_t(format_ & 0xFF)));
  GX_TRY(io.write(uint8_t(only_name_ ? 1 : 0)));
  if (only_name_) {
    GX_TRY(GX_String(filename_.c_str()).serialize(io));
  } else {
    // The bytes the picture came from when its pixels are unchanged; else a new encoding.
    std::vector<uint8_t> fresh;
    // The bytes from loading are reused while their format is the one wanted, so saving a JPEG
    // again does not compress it a second time. Pixel data is encoded only when there are no bytes
    // or the format differs.
    const std::vector<uint8_t>* bytes = &encoded_bytes();
    if (!image_ && bytes->empty() && has_name_ && !load_path_.empty()) {
      // Not painted yet, so not loaded: the file's own bytes go into the record.
      if (!load_file_bytes(load_path_, fresh)) fresh.clear();
      bytes = &fresh;
    } else if (bytes->empty() || encoded_format_ != format_) {
      if (image_) {
        CxImage copy(*image_);
        if (!copy.Encode(fresh, format_)) fresh.clear();
      }
      bytes = &fresh;
      // If the encoding gave nothing, the earlier bytes are written in their old format rather
      // than losing the picture.
      if (fresh.empty() && !encoded_bytes().empty()) bytes = &encoded_bytes();
    }
    // The length comes first, and 0 stands for an image without a picture.
    GX_TRY(io.write(int32_t(bytes->size())));
    if (!bytes->empty()) GX_TRY(io.write(int(bytes->size()), bytes->data()));
  }
  // The centre appears twice in the record. materialize() uses the first and reads the second only
  // to get past it.
  GX_TRY(io.write_position(center_));
  GX_TRY(io.write_double(height_));
  GX_TRY(io.write_double(width_));
  GX_TRY(io.write_double(angle_));
  GX_TRY(io.write(int32_t(alpha_)));
  GX_TRY(io.write(pic_width_));
  GX_TRY(io.write(pic_height_));
  // The number of points is not written; the reader works it out from the picture's size. Points
  // that do not match that size would shift all that follows, so they are left out.
  const bool vec = image_ && !vpts_.empty() &&
                   int64_t(vpts_.size()) == int64_t(image_->GetWidth()) * image_->GetHeight();
  GX_TRY(io.write(uint8_t(vec ? 1 : 0)));
  if (vec)
    for (const GX_Image_Point& p : vpts_) {
      GX_TRY(io.write_double(p.x));
      GX_TRY(io.write_double(p.y));
      GX_TRY(io.write(p.color));
      GX_TRY(io.write(uint32_t(0)));  // reserved: always zeros
    }
  return gx_result::ok;
}

std::string GX_Image::resolve_stored_name(const std::string& stored, GX_File_IO& io) const {
  // Only the name counts: the file is looked up in the image folder, else beside the drawing.
  const std::string name = zy::path_filename(zy::normalize_separators(stored));
  if (!zy::is_contained_name(name)) return {};
  std::string base = gx_opening_image_directory();
  if (base.empty()) {
    GX_Drawing* d = io.drawing() ? io.drawing() : drawing();
    if (d) base = zy::path_dir(d->filename().to_cp936());
  }
  if (base.empty()) return {};
  const std::string native_base = zy::to_native_path(base);
  // Matches without regard to case and gives the name as it is on disk, which matters where the
  // file system tells the cases apart. Each failure in this method yields an empty path, and the
  // image then shows only its outline and name.
  std::optional<std::string> found = zy::find_file_nocase(native_base, zy::to_native_path(name));
  if (!found) return {};
  std::optional<std::string> joined = zy::join_contained(native_base, *found);
  return joined ? zy::from_native_path(*joined) : std::string();
}

GX_Result GX_Image::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, center_));
  // Three parts depend on the version: the format byte from 450, the point flag from 462 and the
  // name flag from 465. Reading one that an older record lacks would shift all the fields after
  // it.
  const int32_t version = GX_Krx_Stream::version_of(io);
  if (version >= 450) {
    uint8_t f = 0;
    GX_TRY(io.read(f));
    format_ = f;
  }
  bool with_bytes = true;
  if (version >= 465) {
    uint8_t flag = 0;
    GX_TRY(io.read(flag));
    if (flag != 0) {
      GX_String name;
      GX_TRY(name.materialize(io));
      only_name_ = true;
      with_bytes = false;
      filename_ = name.to_cp936();
      has_name_ = true;
      load_path_ = resolve_stored_name(filename_, io);
      if (GX_Picture_Share* share = load_path_.empty() ? nullptr : read_pictures(io)) {
        // Images naming one file show one decoded picture. One the budget cut or that does
        // not decode is not tried again when drawn.
        if (!init_cximage(load_path_.c_str(), CXIMAGE_FORMAT_UNKNOWN, *share)) load_failed_ = true;
      }
    }
  }
  if (with_bytes) {
    int32_t n = 0;
    GX_TRY(io.read(n));
    // Tested before the buffer is allocated, so a damaged length cannot ask for a huge one. Zero
    // is valid and leaves the image without a picture.
    if (n < 0 || n > kMaxPictureBytes) return gx_result::corrupt_data;
    GX_TRY(io.check_count(n, 1));
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n > 0) GX_TRY(io.read(n, bytes.data()));
    if (n > 0) {
      auto img = std::make_unique<CxImage>(bytes.data(), DWORD(n), DWORD(format_));
      // Bytes of another type than the record names are recognised by their content.
      if (!img->IsValid()) img = std::make_unique<CxImage>(bytes.data(), DWORD(n), CXIMAGE_FORMAT_UNKNOWN);
      if (img->IsValid()) {
        image_ = std::move(img);
        shown_.reset();
      }
      // Kept even when they do not decode here, so saving loses nothing.
      encoded_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      // Set to the record's format even if the content proved to be another type, so that
      // serialize() writes the same bytes back.
      encoded_format_ = format_;
    }
  }
  if (image_) {
    width_ = image_->GetWidth();
    height_ = image_->GetHeight();
  }
  Zy_Pt again;
  GX_TRY(gx_entity_io::read_position(io, again));
  // The stored size replaces the pixel size set above. Height comes before width, in the order
  // serialize() writes them.
  GX_TRY(gx_entity_io::read_finite(io, height_));
  GX_TRY(gx_entity_io::read_finite(io, width_));
  GX_TRY(gx_entity_io::read_finite(io, angle_));
  int32_t alpha = 0;
  GX_TRY(io.read(alpha));
  alpha_ = uint16_t(alpha);
  GX_TRY(io.read(pic_width_));
  GX_TRY(io.read(pic_height_));
  if (version >= 462) {
    uint8_t vec = 0;
    GX_TRY(io.read(vec));
    if (vec == 1) {
      // The point count comes from the picture: without one the record cannot be followed.
      if (!image_ && !load_path_.empty()) init_cximage(load_path_.c_str(), format_);
      if (!image_) return gx_result::corrupt_data;
      const int64_t count = int64_t(image_->GetWidth()) * image_->GetHeight();
      if (count > kMaxVectorPoints) return gx_result::corrupt_data;
      // A point takes 24 bytes: two doubles of 8, the colour of 4 and the reserved 4.
      GX_TRY(io.check_count(count, 24));
      std::vector<GX_Image_Point> pts(static_cast<size_t>(count));
      for (GX_Image_Point& p : pts) {
        uint32_t reserved = 0;
        GX_TRY(gx_entity_io::read_finite(io, p.x));
        GX_TRY(gx_entity_io::read_finite(io, p.y));
        GX_TRY(io.read(p.color));
        GX_TRY(io.read(reserved));
      }
      vpts_ = std::move(pts);
      rows_.clear();
    }
  }
  return general().materialize(op, io);
}

GX_Result GX_Image::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }

// ---- Creation and raster output ----

namespace {
GX_Image* make_image(GX_Drawing* d, const char* path, const Zy_Pt& centre) {
  if (!d || !path) return nullptr;
  auto img = std::make_unique<GX_Image>();
  img->set_filename(path);
  img->image_format(uint16_t(std::max(FindImageType(path), 0)));
  // The unique_ptr still owns the image here, so a file that cannot be loaded leaves nothing
  // behind in the drawing.
  if (!img->init_cximage(path, img->image_format())) return nullptr;
  // An unknown extension gave format 0; the type found while decoding takes its place, so that the
  // image can be encoded when saved.
  if (img->image_format() == 0) img->image_format(uint16_t(img->image()->GetType()));
  // One pixel becomes one drawing unit: a picture of 800 x 600 pixels is placed 800 x 600 units
  // large.
  img->width(img->image()->GetWidth());
  img->height(img->image()->GetHeight());
  img->center(centre);
  img->build_draw();
  GX_Image* raw = img.release();
  d->add_object(raw);
  return raw;
}
}  // namespace

GX_Image* api_gx_create_image(GX_Operation& op, const char* path, const Zy_Pt& centre) {
  return make_image(op.drawing(), path, centre);
}

GX_Image* api_gx_create_image(GX_Drawing& d, const char* path, const Zy_Pt& centre) {
  return make_image(&d, path, centre);
}

GX_Image* api_gx_create_gif(const char* path, const Zy_Pt& centre) {
  // The target is the drawing of the active operation; with no active operation nothing is created
  // and the result is null.
  GX_Drawing* d = g_active_operation ? g_active_operation->drawing() : nullptr;
  if (!d || !path) return nullptr;
  auto img = std::make_unique<GX_Image>();
  img->set_filename(path);
  if (!img->init_image_array(path, centre)) return nullptr;
  GX_Image* raw = img.release();
  d->add_object(raw);
  return raw;
}

void draw_line_to_image(CxImage* img, const Zy_Pt& a, const Zy_Pt& b, int32_t colour, int16_t) {
  if (!img) return;
  // DrawLine() takes both x values first and then both y values, not point by point.
  img->DrawLine(int(zy_saturate_pixel(a.x)), int(zy_saturate_pixel(b.x)), int(zy_saturate_pixel(a.y)),
                int(zy_saturate_pixel(b.y)), COLORREF(colour));
}

// Joins neighbouring points, so n points give n - 1 lines, and fewer than two draw nothing.
void draw_ptset_to_image(CxImage* img, const Zy_Pt_Set& pts, const Zy_Tran& t, int32_t colour,
                         int16_t reserved) {
  for (int i = 0; i + 1 < pts.count(); ++i)
    draw_line_to_image(img, pts[i] * t, pts[i + 1] * t, colour, reserved);
}

bool api_out_put_image(const char* path, int32_t, int32_t height_px, int32_t, int32_t,
                       Zy_Void_List& list) {
  if (!path) return false;
  bool any = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    if (!e) continue;
    const Zy_Rect& r = e->rect();
    // An entity whose box is just the origin has no extents yet; counting it would stretch the
    // output to the origin.
    if (same_point(r.lt(), Zy_Pt()) && same_point(r.rb(), Zy_Pt())) continue;
    const double ax = std::min(r.lt().x, r.rb().x), bx = std::max(r.lt().x, r.rb().x);
    const double ay = std::min(r.lt().y, r.rb().y), by = std::max(r.lt().y, r.rb().y);
    if (!any) {
      x0 = ax, x1 = bx, y0 = ay, y1 = by;
      any = true;
    } else {
      x0 = std::min(x0, ax), x1 = std::max(x1, bx), y0 = std::min(y0, ay), y1 = std::max(y1, by);
    }
  }
  const double w = x1 - x0, h = y1 - y0;
  // The negated comparisons also refuse NaN. A flat drawing, such as one horizontal line, has no
  // height to derive the width from and is refused too.
  if (!any || !(std::fabs(w) >= 0.001) || !(std::fabs(h) >= 0.001)) return false;
  // The height is given and the width follows from the drawing's proportions: 200 x 100 units at
  // 500 pixels high gives W = 500 * 200 / 100 = 1000.
  const double H = double(height_px), W = H * w / h;
  if (!(W > 1.0) || !(H > 1.0) || !std::isfinite(W)) return false;
  // Capped before anything is allocated: a thin drawing would ask for a huge bitmap.
  if (W > double(CxImage::kMaxDimension) || H > double(CxImage::kMaxDimension) ||
      std::trunc(W) * std::trunc(H) > double(g_export_image_max_pixels))
    return false;
  CxImage img;
  if (!img.Create(DWORD(W), DWORD(H), 24, CXIMAGE_FORMAT_BMP) || !img.GetDIB()) {
    MessageBoxA(nullptr, zy::utf8_to_cp936("内存不足").c_str(), "Kadrel Error Message", MB_OK);
    return false;
  }
  // A white background, so no undefined pixel reaches the file.
  for (LONG y = 0; y < LONG(img.GetHeight()); ++y)
    img.DrawLine(0, LONG(img.GetWidth()) - 1, y, y, RGB(255, 255, 255));
  // One scale for both axes keeps the proportions. For x from 100 to 300 and y from 0 to 100 at
  // 1000 x 500 pixels, s is 5: the centre (200, 50) moves to the origin and on to (500, 250), and
  // the corner (300, 100) lands on (1000, 500).
  const double s = std::min(W / w, H / h);
  // Pixel rows count from the bottom, as drawing y does: no mirror.
  Zy_Tran m = translate_transf(Zy_Vec(-(x0 + x1) / 2, -(y0 + y1) / 2, 0)) * scale_transf(s) *
              translate_transf(Zy_Vec(W / 2, H / 2, 0));
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    if (!e) continue;
    // Only the curve types listed are drawn. Other entities, images among them, still counted
    // towards the extents above and so leave blank space.
    switch (e->object_id()) {
      case gx_id::id_arc: case gx_id::id_bspline: case gx_id::id_circle: case gx_id::id_ellipse:
      case gx_id::id_ellipse_arc: case gx_id::id_line: case gx_id::id_lines: case gx_id::id_polyline: {
        auto* g = dynamic_cast<GX_Geom*>(e);
        if (!g) break;
        const GX_General& gen = e->general();
        COLORREF c = COLORREF(gen.color()) & 0xFFFFFF;
        // The layer's colour wins when the entity takes its colour from there; without a layer the
        // entity's own colour stays.
        if (gen.color_by_layer() && gen.layer()) c = COLORREF(gen.layer()->color()) & 0xFFFFFF;
        draw_ptset_to_image(&img, g->segment_set(), m, int32_t(c), 1);
        break;
      }
      default:
        break;
    }
  }
  uint32_t type = gx_export_image_format(path);
  // A path whose extension names no known format is written as a bitmap.
  if (type == 0) type = CXIMAGE_FORMAT_BMP;
  return img.Save(path, type);
}

bool api_out_put_image(const char* path, int32_t reserved_a, int32_t height_px,
                       int32_t reserved_c, int32_t reserved_d, GX_Drawing* drawing) {
  if (!drawing) return false;
  Zy_Void_List list;
  // Gathers the drawable objects in the order of the drawing's list, so later ones are drawn over
  // earlier ones.
  for (GX_Object* o = drawing->object_list().get_head(); o; o = o->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(o)) list.add(e);
  return api_out_put_image(path, reserved_a, height_px, reserved_c, reserved_d, list);
}
