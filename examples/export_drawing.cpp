// A small host of the kernel: opens a drawing file (or builds a small drawing when none is
// given), and exports it as an image through the view renderer.
//
//   zy_export_example [--out picture.png] [drawing.krx]
//
// The picture's type follows its extension (png, bmp, jpg, gif, tif, wmf).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"

namespace {

// The kernel's entity classes live in a later layer; this host draws with a polyline entity
// of its own, which is all the display list needs.
class Sketch_Line : public GX_Drawable {
 public:
  Sketch_Line(std::vector<Zy_Pt> pts, int32_t colour) : pts_(std::move(pts)) {
    general().color(colour);
    general().color_by_layer(false);
    build_draw();
  }
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void build_draw() override {
    draw_node(std::make_unique<GX_Draw_Lines_Set>(pts_.data(), int(pts_.size()),
                                                  general().color(), this));
    Zy_Rect r(pts_.front(), pts_.front());
    for (const Zy_Pt& p : pts_) r = Zy_Rect(Zy_Pt(std::min(r.lt().x, p.x), std::max(r.lt().y, p.y)),
                                            Zy_Pt(std::max(r.rb().x, p.x), std::min(r.rb().y, p.y)));
    rect() = r;
  }
  void draw(HDC dc, Zy_Qdc& q, Zy_Tran& t) override {
    if (dc) draw_node()->draw(dc, t, nullptr);
    else draw_node()->draw(q, t, nullptr);
  }

 private:
  std::vector<Zy_Pt> pts_;
};

std::vector<Zy_Pt> circle(double cx, double cy, double r, int n) {
  std::vector<Zy_Pt> pts;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / n;
    pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return pts;
}

// A house with a sun: a few polylines in different colours, in millimetres.
void build_sample(GX_Drawing& d) {
  d.add_object(new Sketch_Line({{0, 0}, {80, 0}, {80, 50}, {0, 50}, {0, 0}}, 0x000000));
  d.add_object(new Sketch_Line({{-5, 48}, {40, 80}, {85, 48}}, 0x0000C0));
  d.add_object(new Sketch_Line({{30, 0}, {30, 30}, {50, 30}, {50, 0}}, 0x004080));
  d.add_object(new Sketch_Line({{8, 25}, {22, 25}, {22, 40}, {8, 40}, {8, 25}}, 0xC06000));
  d.add_object(new Sketch_Line({{58, 25}, {72, 25}, {72, 40}, {58, 40}, {58, 25}}, 0xC06000));
  d.add_object(new Sketch_Line(circle(110, 85, 10, 48), 0x00A0FF));
  d.add_object(new Sketch_Line({{-20, 0}, {140, 0}}, 0x00A000));
}

int usage() {
  std::fprintf(stderr, "usage: zy_export_example [--out picture.png] [drawing.krx]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display: the kernel draws into images, never onto the screen here.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string out = "example.png";
  const char* input = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] == '-') return usage();
    else if (!input) input = argv[i];
    else return usage();
  }
  g_y_dir = true;

  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 800, 600});
  int rc = 0;
  {
    GX_Operation op;
    op.init(wnd, "example");
    gx_set_active_operation(&op);
    if (input) {
      if (!op.load_jxn(input)) {
        std::fprintf(stderr, "Cannot open %s (file result %d).\n", input,
                     int(op.last_file_result()));
        rc = 1;
      }
    } else {
      build_sample(*op.drawing());
    }

    Zy_Rect extents;
    if (rc == 0 && !api_gx_get_entity_list_rect(op.drawing()->object_list(), extents)) {
      std::fprintf(stderr, "The drawing has no entities: nothing to export.\n");
      rc = 1;
    }
    if (rc == 0) {
      // A margin of 5 % around the extents.
      const double mx = (extents.rb().x - extents.lt().x) * 0.05 + 1;
      const double my = (extents.lt().y - extents.rb().y) * 0.05 + 1;
      Zy_Rect region(Zy_Pt(extents.lt().x - mx, extents.lt().y + my),
                     Zy_Pt(extents.rb().x + mx, extents.rb().y - my));
      const std::string why = gx_export_image_path_error(out.c_str());
      if (!why.empty()) {
        std::fprintf(stderr, "Cannot write %s: %s.\n", out.c_str(), why.c_str());
        rc = 1;
      } else if (!op.draw_render() ||
                 !op.draw_render()->export_image(out.c_str(), region, 0, 600, 0, 0xFFFFFF, 96)) {
        std::fprintf(stderr, "Exporting %s failed.\n", out.c_str());
        rc = 1;
      } else {
        std::error_code ec;
        const auto full = std::filesystem::absolute(out, ec);
        std::printf("Exported %s to %s\n", input ? input : "the sample drawing",
                    (ec ? out : full.string()).c_str());
      }
    }
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(wnd);
  return rc;
}
