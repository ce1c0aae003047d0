// A view's frame painted in bands of rows on the band pool's threads.

#include "kernel/display/gx_frame_bands.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_band_pool.h"
#include "kernel/display/gx_dot_writer.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_pen_cache.h"
#include "kernel/display/gx_pen_rule.h"
#include "platform/gdi/band_dc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/line_batch.h"
#include "platform/gdi/solid_steps.h"
#include "zybase/zy_qdc.h"

namespace {

// Below this many candidates a frame is quicker on the drawing thread alone.
constexpr size_t kMinCandidates = 512;
// Bands of the automatic choice keep at least this many rows.
constexpr int kMinBandRows = 16;
// Candidates a sorting chunk takes at least.
constexpr size_t kMinChunk = 2048;
// Pixels an entity may paint beyond its rectangle's pixel rows (rounding, a dot's centre,
// the width of a thin pen); line weights add their own width.
constexpr int kRowMargin = 3;
// How many items ahead a band asks memory for an entity.
constexpr size_t kAhead = 16;

// Lines and curves whose whole drawing is one set of solid runs of a thin pen in their
// colour: the sorting works them out, and a band paints only pixels.
bool plain_runs(const GX_Drawable& e, int id) {
  if (id != gx_id::id_line && id != gx_id::id_circle && id != gx_id::id_arc) return false;
  const int32_t* size = e.scr_size();
  if (size[0] > 0 && size[1] > 0) return false;
  return !e.fill() && !e.draw_node() && !gx_view_weighted(e);
}

// One sorting chunk's view of the bands, where its runs land.
struct Sorting {
  GX_Band_Chunk* chunk;
  const std::vector<int>* band_of_row;
  int top;  // the client's top row
  int last_row;

  // The bands whose rows [a, b] (from the client's top) meet, clamped; false when none do.
  bool bands_of(int64_t a, int64_t b, int& first, int& last) const {
    if (b < 0 || a > last_row) return false;
    first = (*band_of_row)[size_t(std::max<int64_t>(a, 0))];
    last = (*band_of_row)[size_t(std::min<int64_t>(b, last_row))];
    return true;
  }

  // One segment of a thin solid line, as the surface would hand it over.
  void segment(COLORREF colour, const POINT* ends) {
    static const int kTwo = 2;
    take(this, colour, ends, &kTwo, 1);
  }

  static void take(void* context, COLORREF colour, const POINT* pts, const int* counts,
                   int runs) {
    auto& s = *static_cast<Sorting*>(context);
    GX_Band_Chunk& ch = *s.chunk;
    int total = 0;
    for (int r = 0; r < runs; ++r) total += counts[r];
    if (total <= 0) return;
    int64_t lo = pts[0].y, hi = pts[0].y;
    for (int i = 1; i < total; ++i) {
      lo = std::min<int64_t>(lo, pts[i].y);
      hi = std::max<int64_t>(hi, pts[i].y);
    }
    // A thin line's pixels lie on the rows between its ends; one row more each way.
    int first = 0, last = 0;
    if (!s.bands_of(lo - 1 - s.top, hi + 1 - s.top, first, last)) return;
    GX_Band_Item segment{};
    if (runs == 1 && total == 2 && GX_Band_Item::segment(colour, pts, segment)) {
      for (int b = first; b <= last; ++b) ch.by_band[size_t(b)].items.push_back(segment);
      return;
    }
    for (int b = first; b <= last; ++b) {
      GX_Band_Part& part = ch.by_band[size_t(b)];
      part.items.push_back(GX_Band_Item::place(runs, colour, int32_t(part.counts.size()),
                                               int32_t(part.points.size())));
      part.points.insert(part.points.end(), pts, pts + total);
      part.counts.insert(part.counts.end(), counts, counts + runs);
    }
  }
};

// A band's solid runs: segments inside the band's rows go straight into the pixels, the
// others through the line batch, each the same pixels either way.
struct Band_Lines {
  ZyLineBatch* batch;
  ZyQuickLines quick{};
  bool direct = false;
  bool stale = true;

  // `runs` runs of counts[r] points from pts; a null `counts` is one run of two points.
  void stroke(Zy_Qdc& s, COLORREF colour, const POINT* pts, const int* counts, int runs) {
    if (stale) {
      direct = zy_line_batch_quick(batch, &quick) != FALSE;
      stale = false;
    }
    static const int kTwo = 2;
    if (!direct) {
      slow(s, colour, pts, counts ? counts : &kTwo, runs);
      return;
    }
    const uint32_t out = ZyQuickLines::pixel(colour);
    const RECT& in = quick.inside;
    for (int r = 0; r < runs; ++r) {
      const int n = counts ? counts[r] : 2;
      int64_t x0 = pts[0].x + quick.dx, y0 = pts[0].y + quick.dy;
      bool in0 = x0 >= in.left && x0 < in.right && y0 >= in.top && y0 < in.bottom;
      for (int i = 1; i < n; ++i) {
        const int64_t x1 = pts[i].x + quick.dx, y1 = pts[i].y + quick.dy;
        const bool in1 = x1 >= in.left && x1 < in.right && y1 >= in.top && y1 < in.bottom;
        if (in0 && in1)
          zy::gdi::solid_inside(quick.pixels, quick.stride, x0, y0, x1, y1, out);
        else
          slow(s, colour, pts + i - 1, &kTwo, 1);  // a solid line steps each segment alone
        x0 = x1;
        y0 = y1;
        in0 = in1;
      }
      pts += n;
    }
  }

  void slow(Zy_Qdc& s, COLORREF colour, const POINT* pts, const int* counts, int runs) {
    if (zy_line_batch_draw_solid(batch, colour, pts, counts, runs)) return;
    // Where the batch cannot stroke them, as the surface itself draws them.
    s.SetColor(colour, false);
    for (int r = 0; r < runs; ++r) {
      s.Polyline(pts, counts[r]);
      pts += counts[r];
    }
  }
};

}  // namespace

bool GX_Draw_Render::paint_in_bands(GX_System_Setting& set, GX_Walk_Total& walks,
                                    int& qualified) {
  if (frame_bands_ == 1 || moving_ || display_mode_ != 0) return false;
  GX_Band_Pool& pool = GX_Band_Pool::shared();
  const RECT client = qdc_.client_rect();
  const int rows = client.bottom - client.top;
  int bands = frame_bands_;
  if (bands == 0) {
    if (pool.threads() < 2 || candidates_.size() < kMinCandidates) return false;
    // A band per thread: an entity whose rows reach into two bands is drawn whole in each,
    // so more bands cost more than they win back in balance (14 % more drawn at twice the
    // threads over a whole drawing of small entities, 50 % over 1 % of it).
    bands = std::min(pool.threads(), rows / kMinBandRows);
  }
  bands = std::min(bands, rows);
  if (bands < 2) return false;

  if (!bands_) bands_ = std::make_unique<Band_Scratch>();
  Band_Scratch& sc = *bands_;
  // Each band's surface paints the frame's bitmap, its own rows only.
  std::vector<std::unique_ptr<Zy_Qdc>> surfaces(static_cast<size_t>(bands));
  sc.band_top.assign(size_t(bands) + 1, 0);
  for (int b = 0; b <= bands; ++b) sc.band_top[size_t(b)] = client.top + int(int64_t(rows) * b / bands);
  for (int b = 0; b < bands; ++b) {
    surfaces[size_t(b)] = std::make_unique<Zy_Qdc>();
    if (!surfaces[size_t(b)]->share_rows(qdc_, sc.band_top[size_t(b)], sc.band_top[size_t(b) + 1]))
      return false;
  }
  sc.band_of_row.resize(size_t(rows));
  for (int b = 0; b < bands; ++b)
    std::fill(sc.band_of_row.begin() + (sc.band_top[size_t(b)] - client.top),
              sc.band_of_row.begin() + (sc.band_top[size_t(b) + 1] - client.top), b);

  const size_t n = candidates_.size();
  const size_t chunks =
      std::clamp<size_t>(n / kMinChunk, 1, size_t(4 * std::max(pool.threads(), 2)));
  if (sc.chunks.size() < chunks) sc.chunks.resize(chunks);
  for (size_t c = 0; c < chunks; ++c) sc.chunks[c].by_band.resize(size_t(bands));
  // Each chunk's surface hands its runs to the chunk and paints nothing.
  std::vector<Sorting> sorting(chunks);
  std::vector<std::unique_ptr<Zy_Qdc>> sinks(chunks);
  for (size_t c = 0; c < chunks; ++c) {
    sorting[c] = Sorting{&sc.chunks[c], &sc.band_of_row, int(client.top), rows - 1};
    sinks[c] = std::make_unique<Zy_Qdc>();
    if (!sinks[c]->share_rows(qdc_, client.top, client.bottom) ||
        !zy_band_dc_sink(sinks[c]->GetDC(), &Sorting::take, &sorting[c]))
      return false;
  }

  GX_Kernel_Context* context = gx_context::active();
  const Zy_Rect& v = qdc_.visible_rect();
  GX_Object_List& list = drawing_->object_list();
  GX_Object* tail = operation_ && operation_->state() == -2 ? list.get_tail() : nullptr;
  const bool keep_invisible = set.get_bool_val(gx_setting::flag_keep_invisible) != 0;
  const bool weights = set.get_bool_val(gx_setting::flag_draw_line_widths) != 0;
  const int dpi = GetDeviceCaps(qdc_.GetDC(), LOGPIXELSX);
  const double* m = d2s_.affine();
  const double ty = d2s_.translation().y;
  const int last_row = rows - 1;

  // The rows [first, last] of the bands an entity may paint on.
  auto file = [&](Band_Scratch::Chunk& ch, GX_Drawable* e, int id, const Zy_Rect& r) {
    int first = 0, last = bands - 1;
    const int32_t* size = e->scr_size();
    const bool fixed = size[0] > 0 && size[1] > 0;
    // A polyline's rectangle is its centre line's: widths and double lines (its node) reach
    // past it.
    const bool past_rect = id == gx_id::id_polyline && e->draw_node();
    if (!fixed && !past_rect && id != gx_id::id_point && !GX_Area_Index::always_drawn(id)) {
      const Zy_Pt& p = r.lt();
      const Zy_Pt& q = r.rb();
      // The pixel rows of the rectangle's four corners, as the frame maps them.
      const double ys[4] = {p.x * m[1] + p.y * m[4] + p.z * m[7] + ty,
                            q.x * m[1] + q.y * m[4] + q.z * m[7] + ty,
                            p.x * m[1] + q.y * m[4] + p.z * m[7] + ty,
                            q.x * m[1] + p.y * m[4] + q.z * m[7] + ty};
      const double lo = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
      const double hi = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
      if (std::isfinite(lo) && std::isfinite(hi)) {
        int margin = kRowMargin;
        if (weights && gx_view_weighted(*e)) margin += gx_view_pen_width(*e, dpi);
        const double top = std::floor(lo) - margin - client.top;
        const double bottom = std::ceil(hi) + margin - client.top;
        const int a = int(std::clamp(top, 0.0, double(last_row)));
        const int b = int(std::clamp(bottom, 0.0, double(last_row)));
        first = sc.band_of_row[size_t(a)];
        last = sc.band_of_row[size_t(b)];
      }
    }
    for (int b = first; b <= last; ++b)
      ch.by_band[size_t(b)].items.push_back(GX_Band_Item::entity(e));
  };

  // Sorting: what each chunk adds to the display array and what each band paints.
  pool.run(int(chunks), [&](int c) {
    gx_context::Scope scope(context);
    Band_Scratch::Chunk& ch = sc.chunks[size_t(c)];
    ch.taken.clear();
    for (GX_Band_Part& b : ch.by_band) b.clear();
    ch.qualified = 0;
    Zy_Qdc& sink = *sinks[size_t(c)];
    Zy_Tran frame_t = d2s_;
    const COLORREF bg = qdc_.bg_color();
    const size_t from = n * size_t(c) / chunks, to = n * (size_t(c) + 1) / chunks;
    for (size_t i = from; i < to; ++i) {
      // The chunk's entities lie in memory about in its order: reading them here is cheap,
      // where a band, taking every eighth or so, waits for each.
      gx_ask_ahead(candidates_, i);
      GX_Drawable* e = candidates_[i];
      if (e == tail) continue;
      const int id = int(e->object_id());
      const Zy_Rect& r = std::as_const(*e).rect();
      if (e->is_selected() && id != 47) {
        e->screen_rect(RECT{-1, -1, -1, -1});
      } else if (!e->general().visibility()) {
        e->screen_rect(RECT{-1, -1, -1, -1});
        if (keep_invisible && overlaps(r, v)) ch.taken.push_back(e);
      } else if (overlaps(r, v) || GX_Area_Index::always_drawn(id)) {
        ++ch.qualified;
        ch.taken.push_back(e);
        const int32_t* size = e->scr_size();
        int x = 0, y = 0;
        if (!(size[0] > 0 && size[1] > 0) && sub_pixel(id, r, x, y)) {
          // A dot, as paint_entity makes it.
          COLORREF colour = COLORREF(gx_pen_colour(e->general(), nullptr)) & 0xFFFFFF;
          if (colour == bg) colour = ~colour & 0xFFFFFF;
          int first = 0, last = 0;
          if (sorting[size_t(c)].bands_of(int64_t(y) - client.top, int64_t(y) - client.top, first, last))
            ch.by_band[size_t(first)].items.push_back(GX_Band_Item::place(0, colour, x, y));
        } else if (plain_runs(*e, id)) {
          sink.SetColor(COLORREF(gx_pen_colour(e->general(), nullptr)) & 0xFFFFFF, true);
          POINT ends[2];
          // Most are lines of one segment in view: filed here without the way through draw.
          if (id == gx_id::id_line && gx_pixel::segment(*e, sink, frame_t, ends)) {
            sorting[size_t(c)].segment(sink.cur_color(), ends);
          } else {
            // Drawn on the sink, which files its runs; the entity keeps its screen box.
            e->draw(nullptr, sink, frame_t);
            if (!gx_same_tran(frame_t, d2s_)) frame_t = d2s_;
          }
        } else {
          file(ch, e, id, r);
        }
      }
    }
  });

  // Painting: each band its own entities in candidate order, on its own surface.
  sc.notes.assign(size_t(bands), std::string());
  pool.run(bands, [&](int b) {
    gx_context::Scope scope(context);
    GX_Walk_Total band_walks;
    Zy_Qdc& s = *surfaces[size_t(b)];
    ZyLineBatch* batch = zy_line_batch_open(s.GetDC());
    {
      GX_Pen_Cache pens(s.GetDC());
      GX_Dot_Writer dots(s.GetDC());
      Band_Lines lines{batch};
      Zy_Tran frame_t = d2s_;
      for (size_t c = 0; c < chunks; ++c) {
        const GX_Band_Part& part = sc.chunks[c].by_band[size_t(b)];
        const std::vector<Band_Scratch::Item>& mine = part.items;
        const size_t count = mine.size();
        // Entities are a few among many runs and dots: memory is asked for the entities a
        // few entities ahead, not a few items ahead.
        auto next_entity = [&](size_t k) {
          k = std::min(k, count);
          while (k < count && mine[k].runs != GX_Band_Item::kEntity) ++k;
          return k;
        };
        auto entity_at = [&](size_t k) { return k < count ? mine[k].e : nullptr; };
        size_t near = next_entity(0);
        for (size_t k = 0; k < kAhead / 2; ++k) near = next_entity(near + 1);
        size_t far = near;
        for (size_t k = kAhead / 2; k < kAhead; ++k) far = next_entity(far + 1);
        for (size_t i = 0; i < count; ++i) {
          const Band_Scratch::Item& it = mine[i];
          if (it.runs == GX_Band_Item::kEntity) {
            // The display points too, not only the entity: reading them was a wait on
            // memory for nearly every entity of a band.
            gx_ask_ahead(entity_at(far), entity_at(near));
            far = next_entity(far + 1);
            near = next_entity(near + 1);
            GX_Drawable* e = it.e;
            paint_entity(s, pens, dots, frame_t, e, int(e->object_id()), std::as_const(*e).rect());
            // It may have changed what the band's surface strokes through.
            lines.stale = true;
          } else if (it.runs == GX_Band_Item::kSegment) {
            const POINT pts[2] = {{it.ends[0], it.ends[1]}, {it.ends[2], it.ends[3]}};
            lines.stroke(s, it.colour, pts, nullptr, 1);
          } else if (it.runs == 0) {
            dots.dot(it.at.first, it.at.point, it.colour);
          } else {
            lines.stroke(s, it.colour, part.points.data() + it.at.point,
                         part.counts.data() + it.at.first, it.runs);
          }
        }
      }
    }
    zy_line_batch_close(batch);
    sc.notes[size_t(b)] = band_walks.take_note();
  });

  for (size_t c = 0; c < chunks; ++c) {
    Band_Scratch::Chunk& ch = sc.chunks[c];
    display_.append(ch.taken.data(), ch.taken.size());
    if (!ch.taken.empty()) index_stale_ = true;
    qualified += ch.qualified;
  }
  for (const std::string& note : sc.notes)
    if (!note.empty() && walks.note(note)) break;
  return true;
}
