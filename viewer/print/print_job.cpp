/*
 * Turns a drawing into printed pages, or hands the job to a preview that lays out and draws the
 * pages itself. A start call prepares the device, RunJob copies the settings and lays out the
 * extent, and run_pages then draws page by page until the document is ended or aborted. The layout
 * and the entity lists made in OnBeginPrinting are what OnPrint reads, and OnEndPrinting drops
 * them. Dialogs and the progress window let events run in between, and these may destroy the job,
 * so a Liveness watch is tested before members are used again. The rest opens printers, picks the
 * paper and checks PDF targets.
 */
#include "viewer/print/print_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_preview.h"
#include "viewer/print/print_progress.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zyimage/cx_image.h"

namespace vuelix {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// Multiplied by the resolution this gives the pen width in pixels: at 600 dpi, about 59.
constexpr double kNodePen = 0.0984251968503937;     // 2.5 mm per dpi
constexpr double kInchPerMm = 0.03937007874015748;
constexpr double kMaskGrow = 8;  // pixels the mask leaves beyond the printable rectangle

// The rectangle of the drawing's entities, the extent a whole-drawing print lays out.
bool printed_rect(GX_Drawing* d, Zy_Rect& r) {
  // False for a missing drawing, an empty object list or a failed measurement; r may be used only
  // when this returns true.
  return d && d->object_list().get_head() && api_gx_get_entity_list_rect(d->object_list(), r);
}

RECT pixel_rect(double l, double t, double r, double b) {
  return RECT{zy_saturate_pixel(l), zy_saturate_pixel(t), zy_saturate_pixel(r),
              zy_saturate_pixel(b)};
}

}  // namespace

// Replaces &f, &p and &P in one pass, so on page 2 of 5 "&p/&P" becomes "2/5". Other codes and a
// trailing & stay as typed, and "&&p" gives "&2", since there is no escape. Inserted text is not
// scanned again. Working bytewise suits CP936, because the byte of & cannot be the second half of
// a double-byte character.
std::string expand_page_text(std::string_view text, const std::string& file, int64_t page,
                             int64_t pages) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == 'f') { out += file; ++i; continue; }
      if (c == 'p') { out += std::to_string(page); ++i; continue; }
      if (c == 'P') { out += std::to_string(pages); ++i; continue; }
    }
    out += text[i];
  }
  return out;
}

CPrintJob::CPrintJob() = default;
CPrintJob::~CPrintJob() = default;

CViewMyPreview* CPrintJob::preview_window() const { return preview_ ? preview_->view() : nullptr; }

// The part after the last slash or backslash. A name without a separator, or no drawing at all,
// gives "printer".
std::string CPrintJob::document_name() const {
  const GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  const char* raw = d ? d->filename().ascii() : nullptr;
  const std::string_view name(raw ? raw : "");
  const size_t cut = name.find_last_of("/\\");
  if (cut == std::string_view::npos) return "printer";
  return std::string(name.substr(cut + 1));
}

// Takes a copy, so a change in the page setup does not alter a job that has already begun. "auto"
// contains no colon, so Print_Scale::parse reads it as fit to one page.
void CPrintJob::copy_settings() {
  const Print_Settings& s = print_settings();
  scale_text = s.fit_to_page ? "auto" : s.print_scale_text;
  centre = s.center_on_page;
  watermark_text = s.watermark_text;
  foot_text = s.foot_text;
  header_text = s.header_text;
  header_on = s.header_enabled;
  foot_on = s.foot_enabled;
  foot_pos = s.foot_pos;
  header_pos = s.header_pos;
}

GX_Pen_Walk::Setup CPrintJob::print_pens(int dpi) const {
  GX_Pen_Walk::Setup s;
  s.dpi = dpi;
  s.wide_mm = operation_->system_setting().get_real_val(gx_setting::real_print_line_width);
  return s;
}

// Settles resolution, page rectangle, extent and page count, then sorts the entities onto pages. A
// chosen window wins over a paper layout, and a layout wins over the extent of the whole drawing.
// On a layout error it returns before the page range and the entity lists are renewed.
Print_Result CPrintJob::OnBeginPrinting(HDC dc, Print_Info& info) {
  // The preview draws on a raster of its own resolution and says so beforehand.
  if (info.dpi_x <= 0) info.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
  if (info.dpi_y <= 0) info.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  // Without a rectangle from the caller, the page is the device's whole printing area; the margins
  // come off in the next step.
  if (info.draw_rect.width() <= 0 || info.draw_rect.height() <= 0)
    info.draw_rect = {0, 0, double(GetDeviceCaps(dc, HORZRES)), double(GetDeviceCaps(dc, VERTRES))};
  const Pixel_Rect printable =
      printable_rect(info.draw_rect, read_print_margins(), info.dpi_x);
  Print_Extent extent;
  // The job object is used for several runs, so the flag from the last one must be cleared before
  // the extent is chosen.
  nothing_to_draw_ = false;
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  // The paper layout the view shows prints in place of model space, in paper units.
  page_layout_ = d && shown_layout_ ? shown_layout_() : nullptr;
  // The corners may come in any order, as Page_Layout::compute normalises them.
  if (window_range) {
    extent = {corner1.x, corner1.y, corner2.x, corner2.y};
    // A window under one drawing unit prints nothing but the page texts.
    nothing_to_draw_ = std::abs(corner2.x - corner1.x) < 1 || std::abs(corner2.y - corner1.y) < 1;
  } else if (Zy_Rect paper; page_layout_ && gx_layout_extents(*page_layout_, paper)) {
    extent = {paper.lt().x, paper.lt().y, paper.rb().x, paper.rb().y};
  } else if (page_layout_) {
    // A layout without extents prints no entities; it does not fall back to model space.
    nothing_to_draw_ = true;
  } else if (Zy_Rect r; printed_rect(d, r)) {
    extent = {r.lt().x, r.lt().y, r.rb().x, r.rb().y};
  } else {
    nothing_to_draw_ = true;
  }
  // At 1:100 and 600 dpi one drawing unit is about 0.236 pixels. An extent 42000 units wide then
  // needs about 9921 pixels, or three columns of 4700 with print factors of 1. An empty extent
  // still yields one page, so the page texts can be printed without any entities.
  layout_ = Page_Layout::compute(printable, extent, Print_Scale::parse(scale_text), info.dpi_x,
                                 centre, g_print_x_scale, g_print_y_scale);
  if (layout_.error == Layout_Error::no_printable_area) return Print_Result::no_printable_area;
  if (layout_.error == Layout_Error::too_many_pages) return Print_Result::too_many_pages;
  info.min_page = 1;
  info.max_page = layout_.pages;
  if (all_pages) {
    info.first_page = 1;
    info.last_page = layout_.pages;
  } else {
    // The user's range is taken unchecked here; run_pages clamps it to the pages that exist.
    info.first_page = first_page;
    info.last_page = last_page;
  }
  // Must precede bucket_entities, which works out its pen slack from dpi_.
  dpi_ = info.dpi_x;
  bucket_entities();
  return Print_Result::printed;
}

// Gives each page its own list of entities, so drawing a page need not walk the whole drawing. An
// entity that crosses a page border is entered on both sides. The lists hold plain pointers and
// are meant for the time between OnBeginPrinting and OnEndPrinting.
void CPrintJob::bucket_entities() {
  // The lists are sized before the early return, so draw_entities finds one for each page even
  // when nothing is filed.
  buckets_.assign(size_t(layout_.pages), {});
  everywhere_.clear();
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  // A paper layout draws whole on every page; the clip keeps each tile's part.
  if (!d || nothing_to_draw_ || page_layout_) return;
  const Page_Layout& L = layout_;
  // Pens reach past an entity's rectangle: keep what could leave ink within the mask's
  // 8-pixel band, with a 2.5 mm pen.
  const double sx = L.scale_x(), sy = L.scale_y();
  // At 600 dpi this is 8 + 2 + 59 = 69 pixels, which at 0.236 pixels per unit is about 292 drawing
  // units on each side.
  const double slack_px = kMaskGrow + 2 + dpi_ * kNodePen;
  const double slack_x = sx > 0 ? slack_px / sx : 0, slack_y = sy > 0 ? slack_px / sy : 0;
  auto file = [&](GX_Drawable* e) {
    if (!e->general().visibility()) return;
    // An unbounded entity has no rectangle that could tell its pages, so it goes into the list
    // drawn on every page.
    if (gx_id::unbounded(int(e->object_id()))) {
      everywhere_.push_back(e);
      return;
    }
    // With culling off the rectangles are not consulted and each page draws the whole drawing,
    // leaving the clip to cut it.
    if (!culling) {
      for (auto& b : buckets_) b.push_back(e);
      return;
    }
    // The rectangle's corners are put in order first, y pointing up, and the slack is then added
    // outwards.
    const Zy_Rect& r = e->rect();
    const double l = std::min(r.lt().x, r.rb().x) - slack_x, rt = std::max(r.lt().x, r.rb().x) + slack_x;
    const double t = std::max(r.lt().y, r.rb().y) + slack_y, bt = std::min(r.lt().y, r.rb().y) - slack_y;
    if (rt < L.extent.l - slack_x || l > L.extent.r + slack_x || t < L.extent.b - slack_y ||
        bt > L.extent.t + slack_y)
      return;
    // This must come before the divisions below: a fitted layout leaves units_x and units_y at 0
    // and has a single page.
    if (!L.tiled) {
      buckets_[0].push_back(e);
      return;
    }
    auto clamp_col = [&](double v) {
      return std::clamp<int64_t>(int64_t(std::floor(v)), 0, L.columns - 1);
    };
    auto clamp_row = [&](double v) {
      return std::clamp<int64_t>(int64_t(std::floor(v)), 0, L.rows - 1);
    };
    // With pages 1000 units wide starting at 0, an entity from 950 to 1020 and a slack of 60 reach
    // from 890 to 1080, so it is filed in columns 0 and 1. Clamping keeps entities that stick out
    // of the extent on the border pages.
    const int64_t c0 = clamp_col((l - L.extent.l) / L.units_x);
    const int64_t c1 = clamp_col((rt - L.extent.l) / L.units_x);
    // Rows count downwards while drawing y points up, so the entity's upper edge gives the first
    // row.
    const int64_t r0 = clamp_row((L.extent.t - t) / L.units_y);
    const int64_t r1 = clamp_row((L.extent.t - bt) / L.units_y);
    // The index is the page number less one, the inverse of column_of and row_of. With 3 rows,
    // column 1 and row 2 give index 5, which is page 6.
    for (int64_t c = c0; c <= c1; ++c)
      for (int64_t row = r0; row <= r1; ++row) buckets_[size_t(c * L.rows + row)].push_back(e);
  };
  // A window asks the area index for what may meet it, pen slack included (rays and lines
  // without end come with every answer); the whole drawing walks the list. Both keep the
  // list's order.
  GX_Object_List& list = d->object_list();
  if (GX_Area_Index* index = culling && window_range ? GX_Area_Index::of(list) : nullptr) {
    std::vector<GX_Drawable*> found;
    // Twice the slack, because the test in file grows both the entity's rectangle and the extent
    // by one slack. A narrower query would lose entities which that test keeps.
    index->query(L.extent.l - 2 * slack_x, L.extent.b - 2 * slack_y, L.extent.r + 2 * slack_x,
                 L.extent.t + 2 * slack_y, found);
    for (GX_Drawable* e : found) file(e);
  } else {
    // Reached too when the list has no index. Objects that are not drawable are passed over.
    for (GX_Object* o = list.get_head(); o; o = o->next())
      if (auto* e = dynamic_cast<GX_Drawable*>(o)) file(e);
  }
}

// Draws one page's share of the drawing, clipped to its tile. A page number outside the prepared
// lists draws nothing, and the draw count then stays at 0.
void CPrintJob::draw_entities(HDC dc, const Print_Info& info, int64_t page) {
  last_page_draws_ = 0;
  if (nothing_to_draw_ || page < 1 || page > int64_t(buckets_.size())) return;
  GX_System_Setting& set = operation_->system_setting();
  // White paper for the entities that look at the background; the operation's own value
  // comes back on every way out.
  const int32_t old_background = set.get_long_val(gx_setting::long_background_colour);
  set.set_long_val(gx_setting::long_background_colour, int32_t(kWhite));
  const auto restore = qScopeGuard([&set, old_background] {
    set.set_long_val(gx_setting::long_background_colour, old_background);
  });
  Zy_Qdc surface;
  surface.bg_color(kWhite);
  const Zy_Tran view = layout_.page_transform(page);
  // The page's references share one walk budget.
  GX_Walk_Total walks;
  // Ink beyond the page's printable rectangle (plus the mask's band) belongs to the
  // neighbouring tile; the clip keeps it there.
  const Pixel_Rect& p = layout_.printable;
  // The clip reaches 8 pixels past the printable rectangle, the same line at which the white mask
  // in OnPrint begins, so no gap opens between them.
  const RECT clip = pixel_rect(p.l - kMaskGrow, p.t - kMaskGrow, p.r + kMaskGrow, p.b + kMaskGrow);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  if (page_layout_) {
    draw_layout_page(dc, view);
  } else {
    GX_Pen_Walk walk(dc, surface, print_pens(info.dpi_x));
    // Unbounded entities are drawn ahead of the page's own list, whatever their place in the
    // drawing's order.
    for (GX_Drawable* e : everywhere_) walk.draw(*e, view);
    for (GX_Drawable* e : buckets_[size_t(page - 1)]) walk.draw(*e, view);
    last_page_draws_ = walk.draws();
  }
  // If SaveDC gave 0, -1 asks for the most recently saved state instead.
  RestoreDC(dc, saved > 0 ? saved : -1);
}

void CPrintJob::draw_layout_page(HDC dc, const Zy_Tran& paper_to_device) {
  GX_Drawing* d = operation_->drawing();
  if (!d) return;
  gx_draw_layout(dc, *d, *page_layout_, paper_to_device, operation_->system_setting(), kWhite, 0,
                 true);
  // A whole layout counts as one draw, however many entities it holds.
  ++last_page_draws_;
}

// The height is given in millimetres and the width follows from the picture's proportions. A 20 mm
// stamp at 600 dpi is about 472 pixels high, and a picture of 200 by 100 pixels makes it about 945
// wide.
void CPrintJob::draw_stamp(HDC dc, const Print_Info& info) {
  if (stamp_path.empty()) return;
  CxImage picture(stamp_path.c_str(), CXIMAGE_FORMAT_UNKNOWN);
  // A missing or unreadable picture, or one without size, is left off the page.
  if (!picture.IsValid() || picture.GetWidth() == 0 || picture.GetHeight() == 0) return;
  const double h = stamp_height * info.dpi_x * kInchPerMm;
  const double w = h * double(picture.GetWidth()) / double(picture.GetHeight());
  // Written as a negation so that a NaN size is turned away along with one under a pixel.
  if (!(h >= 1) || !(w >= 1)) return;
  // Positions are measured on the whole page rectangle, not on the part inside the margins.
  const double W = info.draw_rect.width(), H = info.draw_rect.height();
  // The eight places run along the page edge: three at the top, two at the sides, three at the
  // bottom, with no place in the middle. Position 4 reads column 2 and row 1, the right edge at
  // half height. A number out of range means top left.
  const int pos = stamp_position >= 0 && stamp_position <= 7 ? stamp_position : 0;
  static constexpr int kColumn[8] = {0, 1, 2, 0, 2, 0, 1, 2};
  static constexpr int kRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  const double x = kColumn[pos] == 0 ? 0 : kColumn[pos] == 1 ? (W - w) / 2 : W - w;
  const double y = kRow[pos] == 0 ? 0 : kRow[pos] == 1 ? (H - h) / 2 : H - h;
  // White is the paper: it lets the page show through.
  if (picture.GetTransIndex() < 0) picture.SetTransIndex(0);
  picture.SetTransColor(RGBQUAD{255, 255, 255, 0});
  picture.AlphaDelete();
  picture.Draw(dc, pixel_rect(info.draw_rect.l + x, info.draw_rect.t + y,
                              info.draw_rect.l + x + w, info.draw_rect.t + y + h));
}

// Draws footer, header and watermark within the printable rectangle p. The watermark goes out as
// typed: its & codes are not expanded, unlike those of the other two.
void CPrintJob::draw_texts(HDC dc, const Print_Info& info, const Pixel_Rect& p) {
  // The page texts are a thirtieth of the printable height; escapements are in tenths of a
  // degree.
  constexpr int kTextLinesPerPage = 30;
  constexpr double kTenthDegreesPerRadian = 572.9577957855229;
  constexpr COLORREF kWatermarkGrey = RGB(128, 128, 128);
  // A printable height of 6600 pixels gives letters 220 pixels high. Below 30 pixels the division
  // yields 0 and the page gets no texts.
  const int height = int(p.height() / kTextLinesPerPage);
  if (height <= 0) return;
  const std::string face = zy::utf8_to_cp936("黑体");
  const std::string file = document_name();
  auto font = [&](int escapement) {
    return CreateFontA(height, 0, escapement, escapement, 1, 0, 0, 0, DEFAULT_CHARSET,
                       OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY,
                       FF_MODERN | FIXED_PITCH, face.c_str());
  };
  auto out = [&](const std::string& text, double x, double y, UINT align, int escapement,
                 COLORREF colour) {
    // Each text makes its own font, as the escapement is part of it. The old font is selected back
    // before the deletion, because GDI must not delete a font that is still selected.
    HFONT f = font(escapement);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, colour);
    SetTextAlign(dc, align);
    TextOutA(dc, zy_saturate_pixel(x), zy_saturate_pixel(y), text.c_str(), int(text.size()));
    SelectObject(dc, old);
    DeleteObject(f);
  };
  // Gives the anchor and the matching alignment together, so left and right texts grow inwards
  // from the edge. A position other than 0 or 2 is centred.
  auto across = [&](int16_t pos, UINT& align) {
    if (pos == 0) { align = TA_LEFT; return p.l; }
    if (pos == 2) { align = TA_RIGHT; return p.r; }
    align = TA_CENTER;
    return (p.l + p.r) / 2;
  };
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  if (foot_on && !foot_text.empty()) {
    UINT align = 0;
    const double x = across(foot_pos, align);
    // The text's bottom sits one letter height above the printable edge; the header keeps the same
    // distance from the top.
    out(expand_page_text(foot_text, file, info.current_page, info.max_page), x, p.b - height,
        align | TA_BOTTOM, 0, 0);
  }
  if (header_on && !header_text.empty()) {
    UINT align = 0;
    const double x = across(header_pos, align);
    out(expand_page_text(header_text, file, info.current_page, info.max_page), x, p.t + height,
        align | TA_TOP, 0, 0);
  }
  if (!watermark_text.empty()) {
    // The slope follows the rectangle's diagonal: for 3000 by 4000 pixels the angle is about 53.1
    // degrees, passed on as 531. The baseline is lowered by a fifth of the letter height, since
    // the text is anchored by its baseline and not by its middle.
    const double angle = std::atan(p.height() / p.width());
    out(watermark_text, (p.l + p.r) / 2, (p.t + p.b) / 2 + height / 5.0,
        TA_CENTER | TA_BASELINE, int(angle * kTenthDegreesPerRadian), kWatermarkGrey);
  }
  SetBkMode(dc, old_mode);
}

// The order matters. Entities and stamp come first, the white mask then covers ink outside the
// printable area, and the texts go last so that the mask cannot cover them. Without a drawing the
// page carries just the texts.
void CPrintJob::OnPrint(HDC dc, Print_Info& info) {
  const Pixel_Rect page{info.draw_rect.l, info.draw_rect.t, info.draw_rect.l + std::abs(info.draw_rect.width()),
                        info.draw_rect.t + std::abs(info.draw_rect.height())};
  const Pixel_Rect p = printable_rect(page, read_print_margins(), info.dpi_x);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  if (operation_ && operation_->drawing()) {
    draw_entities(dc, info, info.current_page);
    draw_stamp(dc, info);
    // The band between the page (grown) and the printable rectangle (grown) goes white.
    HPEN pen = CreatePen(PS_SOLID, 0, kWhite);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
    // With ALTERNATE the area inside both rectangles counts as outside the path, so the frame
    // alone is filled. WINDING would fill the inner one as well and wipe out the drawing.
    const int old_fill = SetPolyFillMode(dc, ALTERNATE);
    const RECT outer = pixel_rect(page.l - kMaskGrow, page.t - kMaskGrow, page.r + kMaskGrow,
                                  page.b + kMaskGrow);
    const RECT inner =
        pixel_rect(p.l - kMaskGrow, p.t - kMaskGrow, p.r + kMaskGrow, p.b + kMaskGrow);
    BeginPath(dc);
    Rectangle(dc, outer.left, outer.top, outer.right, outer.bottom);
    Rectangle(dc, inner.left, inner.top, inner.right, inner.bottom);
    EndPath(dc);
    StrokeAndFillPath(dc);
    SetPolyFillMode(dc, old_fill);
    // Pen and brush have to be out of the DC before they are deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  draw_texts(dc, info, p);
  SetBkMode(dc, old_mode);
}

// Puts the page range back to the whole document, so a range set for one run does not carry over
// to the next. It also drops the entity and layout pointers, which must not outlive the run.
void CPrintJob::OnEndPrinting() {
  all_pages = true;
  first_page = 1;
  last_page = int32_t(kMaxPrintPages);
  buckets_.clear();
  everywhere_.clear();
  page_layout_ = nullptr;
}

namespace {

int g_runs = 0;  // runs under way in the process (all on the window thread)

// Marks the job busy for a scope.
// Marks the job busy for a scope; a job dropped meanwhile is not touched at its end.
class Running {
 public:
  // Clearing the stop flag here keeps a cancel from an earlier run from ending this one.
  Running(bool& flag, bool& stop, Liveness::Watch alive) : flag_(flag), alive_(alive) {
    flag_ = true;
    stop = false;
    ++g_runs;
  }
  ~Running() {
    // flag_ refers to a member of the job, so it may be written only while the job exists. The
    // process-wide count goes down either way.
    if (!alive_.gone()) flag_ = false;
    --g_runs;
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  bool& flag_;
  Liveness::Watch alive_;
};

// Null when the application was created without widgets; run_pages then prints without a progress
// window.
QApplication* widgets_app() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

bool print_run_active() { return g_runs > 0; }

namespace {

// What the user is told when a print or preview the view started does not happen; the
// results left out say nothing.
constexpr Result_Text<Print_Result> kReportTexts[] = {
    {Print_Result::no_printer, res::print_no_printer},
    {Print_Result::no_printable_area, res::print_no_area},
    {Print_Result::too_many_pages, res::print_too_many_pages},
    {Print_Result::start_failed, res::print_start_failed},
    {Print_Result::page_failed, res::print_page_failed},
    {Print_Result::bad_file, res::print_bad_file},
};

void report(Print_Result r) {
  const UINT text = result_text(kReportTexts, r);
  if (!text) return;
  MessageBoxA(nullptr, load_text(text).c_str(), get_app_title(), MB_ICONHAND);
}

}  // namespace

// Expects OnBeginPrinting to have set the page range and the layout. Once StartDocA has succeeded,
// each way out ends the document with EndDoc or AbortDoc.
Print_Result CPrintJobBase::run_pages(Print_Info& info, const std::string& name) {
  HDC dc = info.dc;
  DOCINFOA doc;
  doc.lpszDocName = name.c_str();
  if (StartDocA(dc, &doc) <= 0) {
    OnEndPrinting();
    return Print_Result::start_failed;
  }
  // In a document of 5 pages, a request for 3 to 65535 prints 3 to 5.
  const int64_t first = std::clamp(info.first_page, info.min_page, info.max_page);
  const int64_t last = std::clamp(info.last_page, info.min_page, info.max_page);
  // A last page before the first prints backwards: from 5 to 2 is a step of -1 and a count of 4.
  const int64_t step = last < first ? -1 : 1;
  const int64_t count = std::abs(last - first) + 1;

  // The progress window and the pages turn the window thread's events: the job's view may
  // be dropped meanwhile, and then the run ends without touching the job again.
  const Liveness::Watch alive = watch();
  // Works on the local DC alone. OnEndPrinting is left out because the job it would be called on
  // no longer exists.
  auto abandon = [&] {
    AbortDoc(dc);
    return Print_Result::cancelled;
  };
  std::unique_ptr<Print_Progress> progress;
  if (widgets_app()) progress = std::make_unique<Print_Progress>(*this, info.printer, count);
  if (alive.gone()) return abandon();
  QElapsedTimer clock;
  clock.start();
  Print_Result result = Print_Result::printed;
  info.current_page = first;
  for (int64_t k = 0; k < count; ++k) {
    if (progress) progress->page(k, clock.elapsed());
    if (StartPage(dc) <= 0) {
      result = Print_Result::page_failed;
      break;
    }
    // Saving the state around OnPrint keeps one page's pens, modes and clip from reaching the
    // next.
    const int saved = SaveDC(dc);
    OnPrint(dc, info);
    RestoreDC(dc, saved > 0 ? saved : -1);
    if (EndPage(dc) <= 0) {
      result = Print_Result::page_failed;
      break;
    }
    // The window thread's events turn between pages: the cancel button and the page stay
    // responsive.
    if (progress) QCoreApplication::processEvents();
    // The watch is asked before stop_, because stop_ is a member of the job. A cancel takes effect
    // after the page in hand, and after the last page it still aborts the document.
    if (alive.gone()) return abandon();
    if (stop_) {
      result = Print_Result::cancelled;
      break;
    }
    info.current_page += step;
  }
  if (result == Print_Result::printed) {
    // The document counts as printed once EndDoc has succeeded; its failure is reported like that
    // of a page.
    if (EndDoc(dc) <= 0) result = Print_Result::page_failed;
  } else {
    AbortDoc(dc);
  }
  progress.reset();
  OnEndPrinting();
  return result;
}

void CPrintJobBase::OnPrint(HDC, Print_Info&) {}
void CPrintJobBase::OnEndPrinting() {}
Print_Result CPrintJobBase::OnBeginPrinting(HDC, Print_Info&) { return Print_Result::printed; }

Print_Result CPrintJobBase::RunJob(Print_Info& info) {
  const char* title = get_app_title();
  return run_pages(info, title ? title : "");
}

// Opens the settings' printer unless the caller has brought a DC. The reason for a false return is
// left in prepare_result_, which start hands on.
bool CPrintJobBase::OnPreparePrinting(Print_Info& info, bool skip, bool) {
  prepare_result_ = Print_Result::printed;
  if (skip) return true;
  // The clamps in run_pages need a maximum that is not below the minimum.
  info.max_page = std::max(info.max_page, info.min_page);
  if (!info.dc) {
    info.dc = open_settings_printer(print_settings());
    // Marks the DC as opened here, so that start deletes it; one brought by a caller is not
    // marked.
    info.owns_dc = info.dc != nullptr;
    info.printer = print_settings().printer_name;
  }
  if (!info.dc) prepare_result_ = Print_Result::no_printer;
  return info.dc != nullptr;
}

// The frame shared by printing and preview: prepare, run, release the DC. Preparing may show a
// dialog during which the job goes away, so the watch is tested before RunJob or prepare_result_
// is touched. The release uses info alone and therefore works in that case too.
Print_Result CPrintJobBase::start(Print_Info& info, bool skip, bool flag) {
  const Liveness::Watch alive = watch();
  const bool go = OnPreparePrinting(info, skip, flag);
  Print_Result r = alive.gone() ? Print_Result::cancelled : go ? RunJob(info) : prepare_result_;
  if (info.owns_dc) DeleteDC(info.dc);
  info.dc = nullptr;
  info.owns_dc = false;
  return r;
}

Print_Result CPrintJobBase::StartPrint() {
  Print_Info info;
  info.direct = true;
  return start(info, false, false);
}

// For a CPrintJob the second true reaches OnPreparePrinting as its preview flag. That call runs
// the preview and returns false, so the result seen here is the preview's own.
Print_Result CPrintJobBase::StartPreview() {
  Print_Info info;
  info.preview = true;
  return start(info, true, true);
}

// A printer set for this job goes before the remembered one and keeps its own paper. With the
// remembered printer, the orientation follows the shape of the print unless the user has chosen
// one.
Printer_Choice CPrintJob::printer_choice() const {
  if (!own_printer_.name.empty()) return own_printer_;
  const Print_Settings& s = print_settings();
  Printer_Choice c{s.printer_name, s.paper_size, s.paper_orientation};
  if (!s.orientation_chosen) c.orientation = printed_orientation();
  return c;
}

// Wider than high is landscape, so a window of 420 by 297 units turns the paper. A square, or a
// drawing without a measurable extent, stays portrait.
int32_t CPrintJob::printed_orientation() const {
  constexpr int32_t kPortrait = 1, kLandscape = 2;
  if (window_range)
    return std::abs(corner2.x - corner1.x) > std::abs(corner2.y - corner1.y) ? kLandscape
                                                                             : kPortrait;
  GX_Operation* op = target_ ? target_ : operation_;
  GX_Drawing* d = op ? op->drawing() : nullptr;
  Zy_Rect r;
  if (!printed_rect(d, r)) return kPortrait;
  return std::abs(r.rb().x - r.lt().x) > std::abs(r.lt().y - r.rb().y) ? kLandscape : kPortrait;
}

namespace {

Print_Dialog& print_dialog_hook() {
  static Print_Dialog hook;
  return hook;
}

// Qt's print dialog, with a PDF file among the printers.
std::optional<std::string> qt_print_dialog(const Printer_Choice& c, const std::string& document) {
  // The answer has four forms: no value when a dialog cannot be shown, an empty string for a
  // cancel, "PDF:" with a path for a file, and otherwise a printer name. admit relies on telling
  // the first two apart.
  if (!zy::dialogs_possible()) return std::nullopt;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  // Proposes a file in the home folder named after the drawing: "plan.dwg" becomes "plan.pdf".
  printer.setOutputFileName(
      QDir::home().filePath(QFileInfo(zy::qstr_from_cp936(document)).completeBaseName() + ".pdf"));
  printer.setPageSize(QPageSize(paper_mm(c), QPageSize::Millimeter));
  QPrintDialog dialog(&printer);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return std::string();
  // The user may have switched from the file to a real printer in the dialog, so the format is
  // asked again.
  if (printer.outputFormat() == QPrinter::PdfFormat)
    return printer.outputFileName().isEmpty()
               ? std::string()
               : "PDF:" + zy::cp936_from_qstr(printer.outputFileName());
  return zy::cp936_from_qstr(printer.printerName());
}

}  // namespace

void set_print_dialog(Print_Dialog dialog) { print_dialog_hook() = std::move(dialog); }

// Decides whether the job may go ahead and finds its DC. Print_Result::printed here means
// admitted, not that a page came out.
Print_Result CPrintJob::admit(Print_Info& info, bool preview) {
  if (limits_ && !limits_(Limit::print)) return Print_Result::refused;
  // A preview needs no printer, and a DC brought by the caller is used as it is.
  if (preview || info.dc) return Print_Result::printed;
  Printer_Choice c = printer_choice();
  // A PDF target is not opened yet, as the save permission and the check of the existing file have
  // to come first.
  HDC dc = is_file_printer(c.name) ? nullptr : open_printer(c);
  if (!dc && !is_file_printer(c.name)) {
    // No printer to print on: the print dialog, where a PDF file is always there to choose.
    const Liveness::Watch alive = watch();
    const std::optional<std::string> chosen =
        print_dialog_hook() ? print_dialog_hook()(c) : qt_print_dialog(c, document_name());
    // The dialog ran events, so the job may be gone; limits_ and other members must not be read
    // before this test.
    if (alive.gone()) return Print_Result::cancelled;
    if (!chosen) return Print_Result::no_printer;
    if (chosen->empty()) return Print_Result::cancelled;
    c.name = *chosen;
    if (!is_file_printer(c.name)) dc = open_printer(c);
  }
  // A print into a file is a save, and may not replace what is not a PDF.
  if (is_file_printer(c.name)) {
    if (limits_ && !limits_(Limit::save)) return Print_Result::refused;
    // The first four characters are the "PDF:" mark; the rest is the path.
    if (!may_print_to_file(c.name.substr(4))) return Print_Result::bad_file;
    dc = open_printer(c);
  }
  info.dc = dc;
  info.owns_dc = dc != nullptr;
  info.printer = c.name;
  return dc ? Print_Result::printed : Print_Result::no_printer;
}

// Finds the printer, or in preview mode starts the preview and returns false so that start does
// not print as well.
bool CPrintJob::OnPreparePrinting(Print_Info& info, bool, bool flag) {
  GX_Operation* op = target_;
  if (op) operation_ = op;  // the print dialog proposes a file named after its drawing
  sample_text = zy::utf8_to_cp936("Kadrel打印样张 \r\n ");
  welcome_text = zy::utf8_to_cp936("欢迎使用");
  page_of_text = zy::utf8_to_cp936("页 %d 总 %d");
  const Liveness::Watch alive = watch();
  const Print_Result admitted = admit(info, preview_mode || flag);
  if (alive.gone()) return false;
  prepare_result_ = admitted;
  if (prepare_result_ != Print_Result::printed) return false;
  if (preview_mode || flag) {
    // The preview runs its own pages; the start ends here.
    if (!op || !op->drawing()) {
      prepare_result_ = Print_Result::no_drawing;
      return false;
    }
    operation_ = op;
    copy_settings();
    // A preview still on show ends before the new one takes over.
    preview_.reset();
    // The preview's result is stored as the reason for the false return, which is how it reaches
    // the caller of StartPreview.
    preview_ = std::make_unique<CViewPrintPreview>(*this, main_window_ ? main_window_() : nullptr);
    prepare_result_ = preview_->start();
    return false;
  }
  // Since admit has already set the DC, the base class opens no second printer and just settles
  // the page bounds.
  return CPrintJobBase::OnPreparePrinting(info, false, flag);
}

// A preview of this job lays its pages out again on every page turn: a run meanwhile would
// print pages laid out for the preview. The preview's own print button ends it first.
bool CPrintJob::busy() const { return running_ || preview_window() != nullptr; }

// Refuses before it changes any state, then copies the settings, lays out and prints. When the
// layout fails, OnEndPrinting resets the page range and drops what was prepared.
Print_Result CPrintJob::RunJob(Print_Info& info) {
  if (busy()) return Print_Result::busy;
  GX_Operation* op = target_;
  if (!op || !op->drawing()) return Print_Result::no_drawing;
  if (!info.dc) return Print_Result::no_printer;
  Running busy(running_, stop_, watch());
  operation_ = op;
  copy_settings();
  const Print_Result begun = OnBeginPrinting(info.dc, info);
  if (begun != Print_Result::printed) {
    OnEndPrinting();
    return begun;
  }
  return run_pages(info, document_name());
}

// Prints on a DC the caller supplies and returns the result without a message box.
Print_Result CPrintJob::print_on(GX_Operation* op, HDC printer) {
  if (busy()) return Print_Result::busy;
  target_ = op;
  preview_mode = false;
  Print_Info info;
  info.dc = printer;
  return start(info, false, false);
}

Print_Result CPrintJob::PrintView(GX_Operation* op) {
  preview_mode = false;
  // Tested before target_ changes, so a run under way keeps its own operation.
  if (busy()) return Print_Result::busy;
  target_ = op;
  const Print_Result r = StartPrint();
  report(r);
  return r;
}

Print_Result CPrintJob::PreviewView(GX_Operation* op) {
  // Asks for running_ and not busy(), because an open preview is no obstacle: OnPreparePrinting
  // closes it and opens the new one.
  if (running_) return Print_Result::busy;
  target_ = op;
  const Print_Result r = StartPreview();
  report(r);
  return r;
}

// Sets the paper by its Windows code. Code 9 is A4, giving 210 by 297 mm for orientation 1 and 297
// by 210 for other values. An unknown code returns false and leaves the printer untouched.
bool apply_paper(HDC printer, int32_t paper_code, int32_t orientation) {
  const QPageSize::PageSizeId id = QPageSize::id(int(paper_code));
  if (id == QPageSize::Custom) return false;
  const QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
  if (mm.isEmpty()) return false;
  const bool portrait = orientation == 1;
  // Sorting the sides first gives the right result for paper sizes that are defined wider than
  // high.
  const double w = portrait ? std::min(mm.width(), mm.height()) : std::max(mm.width(), mm.height());
  const double h = portrait ? std::max(mm.width(), mm.height()) : std::min(mm.width(), mm.height());
  return zy_printer_set_paper(printer, w, h);
}

// An empty name asks for the default printer. The result can still be null when that cannot be
// opened either, so callers have to test it.
HDC open_printer(const Printer_Choice& c) {
  HDC dc = CreateDCA(nullptr, c.name.empty() ? nullptr : c.name.c_str(), nullptr, nullptr);
  // A remembered queue that has gone prints on the default printer; a file never falls back.
  if (!dc && !c.name.empty() && !is_file_printer(c.name))
    dc = CreateDCA(nullptr, nullptr, nullptr, nullptr);
  // A paper code the print system does not know keeps the printer's own paper.
  if (dc) apply_paper(dc, c.paper_size, c.orientation);
  return dc;
}

QSizeF paper_mm(const Printer_Choice& c) {
  const QPageSize::PageSizeId id = QPageSize::id(int(c.paper_size));
  // A size is needed here in any case, so an unknown code counts as A4, whereas apply_paper leaves
  // the printer's paper alone.
  const QSizeF mm = QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id).size(QPageSize::Millimeter);
  const double lo = std::min(mm.width(), mm.height()), hi = std::max(mm.width(), mm.height());
  return c.orientation == 1 ? QSizeF(lo, hi) : QSizeF(hi, lo);
}

HDC open_settings_printer(const Print_Settings& s) {
  return open_printer(Printer_Choice{s.printer_name, s.paper_size, s.paper_orientation});
}

bool is_file_printer(const std::string& name) {
  // A bare "PDF:" without a path does not count as a file, nor does a mixed spelling such as
  // "Pdf:".
  return name.size() > 4 && (name.compare(0, 4, "PDF:") == 0 || name.compare(0, 4, "pdf:") == 0);
}

// True for a path ending in .pdf, in either case, where no file exists yet or the existing one is
// a regular file that begins with "%PDF".
bool may_print_to_file(const std::string& path) {
  static constexpr std::string_view kExt = ".pdf";
  if (path.size() <= kExt.size()) return false;
  for (size_t i = 0; i < kExt.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - kExt.size() + i])) != kExt[i])
      return false;
  const std::filesystem::path native = zy::to_native_path(path);
  // Not through a link: a link to a PDF would have the print replace the file it points at.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A missing file may be created. Other failures, such as a link or a file that cannot be read,
  // refuse the print.
  if (fd < 0) return errno == ENOENT;
  struct stat st {};
  char head[4] = {};
  // O_NONBLOCK lets the open return at once on a pipe, which the regular-file test then turns
  // down. An empty file fails too, as four bytes must be read.
  const bool pdf = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                   std::string_view(head, sizeof head) == "%PDF";
  ::close(fd);
  return pdf;
}

}  // namespace vuelix
