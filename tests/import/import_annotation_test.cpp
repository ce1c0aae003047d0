// Hatches and dimensions opened into the kernel, and pictures of imported drawings checked
// in pixels where it matters.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "exchange/convert/pdf_output.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "zyimage/cx_image.h"
#include "platform/gdi/window.h"
#include "tests/import/import_test_util.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"

using namespace importtest;

namespace {

std::vector<Zy_Loop*> loops_of(GX_Hatch& h) {
  std::vector<Zy_Loop*> out;
  for (Zy_Void_Node* n = h.loop_list().head(); n; n = n->next())
    out.push_back(static_cast<Zy_Loop*>(n->data()));
  return out;
}

TEST_F(Import_Test, HatchBoundariesPatternsAndIslands) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("hatches.dxf"))) << error;
  auto hatches = all<GX_Hatch>(model(), gx_id::id_hatch);
  ASSERT_EQ(hatches.size(), 5u);

  // Four loose edges, in any order and direction, close into one boundary.
  auto solid = loops_of(*hatches[0]);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_TRUE(solid[0]->closed());
  EXPECT_EQ(solid[0]->count(), 4);
  EXPECT_EQ(hatches[0]->general().color(), 0x0000FF);

  // Style "outer" leaves the island out.
  EXPECT_EQ(loops_of(*hatches[1]).size(), 1u);

  // A patterned hatch takes its definition lines in drawing units.
  const GX_Hatch_Type* t = hatches[2]->get_hatchtype();
  EXPECT_EQ(t->name(), "ANSI31");
  ASSERT_FALSE(t->string_list().empty());
  EXPECT_EQ(t->string_list()[0].substr(0, 8), "45.0000,");

  // A whole circle is a closed boundary of its own.
  auto circle = loops_of(*hatches[3]);
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_TRUE(circle[0]->closed());
  EXPECT_GT(circle[0]->count(), 30);

  // A rational spline edge keeps its weights: the quarter disc's arc is round.
  auto disc = loops_of(*hatches[4]);
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_TRUE(disc[0]->closed());
  int on_arc = 0;
  const Zy_Loop_Node* n = disc[0]->head();
  for (int i = 0; i < disc[0]->count(); ++i, n = n->next()) {
    const double r = std::hypot(n->pt.x - 80, n->pt.y);
    if (r > 1e-6) {
      EXPECT_NEAR(r, 10.0, 1e-6) << i;
      ++on_arc;
    }
  }
  EXPECT_GT(on_arc, 4);
}

TEST_F(Import_Test, GradientHatchesKeepTheirColours) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("gradient.dxf"))) << error;
  auto hatches = all<GX_Hatch>(model(), gx_id::id_hatch);
  ASSERT_EQ(hatches.size(), 1u);
  // A gradient keeps its name and two colours (red in the low byte).
  GX_Hatch& g = *hatches[0];
  EXPECT_TRUE(g.is_gradient());
  ASSERT_TRUE(g.gradient_name());
  EXPECT_STREQ(g.gradient_name(), "LINEAR");
  EXPECT_EQ(g.gradient_color0(), 0x0000FF);
  EXPECT_EQ(g.gradient_color1(), 0xFF0000);
}

TEST_F(Import_Test, DimensionsAndLeaders) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("dims.dxf"))) << error;
  auto dims = all<GX_Dimension>(model(), gx_id::id_dimension);
  ASSERT_EQ(dims.size(), 3u);
  EXPECT_EQ(dims[0]->kind(), 0);                // rotated
  // Groups 13 and 14, the extension points, are the kernel's second and third points.
  EXPECT_NEAR(dims[0]->dim_pt2().x, 0, 1e-9);
  EXPECT_NEAR(dims[0]->dim_pt3().x, 10, 1e-9);
  EXPECT_NEAR(dims[0]->definition_pt().y, 5, 1e-9);
  EXPECT_NEAR(dims[0]->measurement(), 10, 1e-9);
  // ezdxf writes its aligned dimension as a rotated one along the points.
  EXPECT_EQ(dims[1]->kind(), 0);
  EXPECT_NEAR(dims[1]->dim_angle(), 3.14159265358979323846 / 4, 1e-9);
  // A radius is measured from its definition point, the centre, to the fourth point.
  EXPECT_EQ(dims[2]->kind(), 4);
  EXPECT_NEAR(dims[2]->definition_pt().x, 50, 1e-9);
  EXPECT_NEAR(std::hypot(dims[2]->dim_pt4().x - 50, dims[2]->dim_pt4().y), 5, 1e-9);
  EXPECT_NEAR(dims[2]->measurement(), 5, 1e-9);
  // The style draws architectural ticks, which the kernel draws for a linear dimension
  // from its style: no block, the style kept; a radius keeps its block.
  EXPECT_TRUE(dims[0]->pseundo_blk().empty());
  EXPECT_FALSE(dims[0]->insert());
  EXPECT_TRUE(dims[2]->insert());
  EXPECT_EQ(std::string(dims[0]->dimstyle_name().view()), "EZDXF");
  EXPECT_EQ(std::as_const(*dims[0]).dim_style().real_val(gx_dim::ARROW_SHAPE),
            gx_dim_geom::arrow_arch_tick);
  // Dimensions of one style and colours start from one private style: a change to one,
  // through a property or the style itself, leaves the others as they were.
  const GX_Dim_Style& first = std::as_const(*dims[0]).dim_style();
  EXPECT_EQ(&first, &std::as_const(*dims[1]).dim_style());
  const double asz = first.real_val(gx_dim::DIMASZ), txt = first.real_val(gx_dim::DIMTXT);
  dims[0]->set_real(int32_t(gx_prop::prop_dim_real_first) - gx_dim::DIMASZ, asz * 2 + 1, 0);
  dims[2]->dim_style().real_val(gx_dim::DIMTXT, txt * 2 + 1);
  EXPECT_EQ(std::as_const(*dims[0]).dim_style().real_val(gx_dim::DIMASZ), asz * 2 + 1);
  EXPECT_EQ(std::as_const(*dims[2]).dim_style().real_val(gx_dim::DIMTXT), txt * 2 + 1);
  EXPECT_EQ(std::as_const(*dims[1]).dim_style().real_val(gx_dim::DIMASZ), asz);
  EXPECT_EQ(std::as_const(*dims[1]).dim_style().real_val(gx_dim::DIMTXT), txt);

  auto leaders = all<GX_Leader>(model(), gx_id::id_leader);
  ASSERT_EQ(leaders.size(), 1u);
  EXPECT_TRUE(leaders[0]->is_line());
  EXPECT_TRUE(leaders[0]->arrow_head());
}

TEST_F(Import_Test, DimensionBlocksStayWhereTheyShowMoreOrAreReferenced) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("dims_blocks.dxf"))) << error;
  auto dims = all<GX_Dimension>(model(), gx_id::id_dimension);
  ASSERT_EQ(dims.size(), 10u);
  // A suppressed extension line the kernel would draw; a block a reference shows as well;
  // ticks sized by DIMTSZ; an arrow block; a block that the arrow block's dimension block
  // shows; architectural ticks whose block a reference shows; ticks too close together.
  for (int i : {0, 1, 2, 3, 5, 8, 9}) {
    ASSERT_TRUE(dims[i]->insert()) << i;
    ASSERT_TRUE(dims[i]->insert()->block()) << i;
    EXPECT_GT(dims[i]->insert()->block()->object_list().count(), 0) << i;
  }
  // Filled arrows, architectural and oblique ticks: drawn from the dimension's data.
  for (int i : {4, 6, 7}) EXPECT_EQ(dims[i]->insert(), nullptr) << i;
  auto refs = all<GX_Insert>(model(), gx_id::id_insert);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0]->block(), dims[1]->insert()->block());
}

TEST_F(Import_Test, ConvertToPdfLeavesOutTheUnkeptDimensionBlocksAndDrawsTheSame) {
  NEED_FIXTURES();
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftoppm";
  // The judgement lasts as long as its scope, however the scope ends.
  {
    DrawingHostServices s;
    {
      zydwg::Dimension_Judgement judged(s);
      EXPECT_TRUE(s.dimensionDrawsItself);
    }
    EXPECT_FALSE(s.dimensionDrawsItself);
    try {
      zydwg::Dimension_Judgement judged(s);
      throw std::runtime_error("read failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(s.dimensionDrawsItself);
  }
  // The picture with every dimension block built, against the convert's, which leaves out
  // the filled-arrow dimension's block as the open does.
  const std::string dxf = fixture("dims_blocks.dxf");
  const std::string base = std::string(ZY_TEST_BINARY_DIR) + "/import_dims_pdf_" +
                           std::to_string(::getpid());
  bool judged_on_read = false;
  ASSERT_TRUE(zydwg::run_import(
      [&](DrawingHostServices& s) {
        judged_on_read = bool(s.dimensionDrawsItself);
        s.dimensionDrawsItself = nullptr;
        return zydwg::read_drawing_file(s, dxf);
      },
      {}, &error))
      << error;
  EXPECT_TRUE(judged_on_read);
  const zydwg::Pdf_Paper paper = zydwg::pdf_paper(210, 297);
  ASSERT_TRUE(zydwg::write_drawing_pdf(drawing(), base + "_whole.pdf", paper, &error)) << error;
  ASSERT_TRUE(zydwg::convert_drawing_to_pdf(dxf, base + "_judged.pdf", paper, &error)) << error;
  auto page = [&](const std::string& name) {
    const std::string cmd = "pdftoppm -r 60 -png -singlefile '" + base + name + ".pdf' '" +
                            base + name + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    QImage img(QString::fromStdString(base + name + ".png"));
    std::remove((base + name + ".pdf").c_str());
    std::remove((base + name + ".png").c_str());
    return img.convertToFormat(QImage::Format_RGB32);
  };
  const QImage whole = page("_whole"), judged = page("_judged");
  ASSERT_FALSE(whole.isNull());
  QImage blank(whole.size(), QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_NE(whole, blank) << "an empty page";
  EXPECT_TRUE(whole == judged);
}

TEST_F(Import_Test, DimensionTextsTheUserWroteAreDrawnWithoutABlock) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("dims_override.dxf"))) << error;
  auto dims = all<GX_Dimension>(model(), gx_id::id_dimension);
  ASSERT_EQ(dims.size(), 3u);
  EXPECT_STREQ(dims[0]->string().ascii(), "platewidth");
  EXPECT_STREQ(dims[1]->string().ascii(), "<> mm");
  EXPECT_TRUE(dims[2]->string().empty());
  auto width = [](GX_Dimension& d) {
    EXPECT_EQ(d.insert(), nullptr);
    d.build_draw();
    EXPECT_NEAR(d.measurement(), 12, 1e-9);
    return std::fabs(d.text_rect().rb().x - d.text_rect().lt().x);
  };
  const double own = width(*dims[0]), with_unit = width(*dims[1]), measured = width(*dims[2]);
  ASSERT_GT(measured, 0.0);
  // "platewidth" is ten letters against "12.0000"; "<> mm" adds three to the value.
  EXPECT_GT(own, measured * 1.2);
  EXPECT_GT(with_unit, measured * 1.2);
  EXPECT_LT(with_unit, measured * 1.8);
}

TEST_F(Import_Test, ImagesAreFoundBesideTheDrawingAndDevicesAreRefused) {
  NEED_FIXTURES();
  QImage pic(4, 2, QImage::Format_RGB32);
  pic.fill(Qt::red);
  ASSERT_TRUE(pic.save(QString::fromStdString(fixture("pic.png"))));
  ASSERT_TRUE(open(fixture("images.dxf"))) << error;
  auto images = all<GX_Image>(model(), gx_id::id_image);
  // /dev/zero is not read: kept with its name, as a picture not found.
  ASSERT_EQ(images.size(), 3u);
  EXPECT_STREQ(images[2]->get_filename(), "/dev/zero");
  GX_Image& turned = *images[0];
  EXPECT_NEAR(turned.width(), 8, 1e-9);
  EXPECT_NEAR(turned.height(), 4, 1e-9);
  EXPECT_NEAR(turned.angle(), 3.14159265358979323846 / 6, 1e-9);
  // The centre lies halfway along both of the picture's turned directions.
  const double c = std::cos(3.14159265358979323846 / 6), s = std::sin(3.14159265358979323846 / 6);
  EXPECT_NEAR(turned.center().x, 4 * c - 2 * s, 1e-9);
  EXPECT_NEAR(turned.center().y, 4 * s + 2 * c, 1e-9);
  EXPECT_TRUE(turned.is_clipped());
  EXPECT_EQ(turned.loop_list().count(), 1);
  // The Windows path of another machine finds the picture beside the drawing.
  EXPECT_NEAR(images[1]->center().x, 24, 1e-9);
}

// 100 images of one 8192 x 8192 picture decode it once; a second picture fills the drawing's
// pixel budget, so a third is left as its frames, named in the one note.
TEST_F(Import_Test, PicturesAreDecodedOncePerFileWithinTheDrawingsPixelBudget) {
  const int side = 8192;
  const std::string dir =
      std::string(ZY_TEST_BINARY_DIR) + "/import_pictures_" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  QImage pic(side, side, QImage::Format_Mono);
  pic.fill(1);
  for (const char* name : {"a.png", "b.png", "c.png"})
    ASSERT_TRUE(pic.save(QString::fromStdString(dir + "/" + name)));
  // IMAGE entities: 100 of a.png, one of b.png, two of c.png.
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  const auto image = [&dxf, side](int k, const char* def) {
    dxf += "0\nIMAGE\n5\n" + std::to_string(0x200 + k) + "\n8\n0\n10\n" + std::to_string(k * 10) +
           "\n20\n0\n11\n" + std::to_string(8.0 / side) + "\n21\n0\n12\n0\n22\n" +
           std::to_string(8.0 / side) + "\n13\n" + std::to_string(side) + "\n23\n" +
           std::to_string(side) + "\n340\n" + def + "\n";
  };
  for (int k = 0; k < 100; ++k) image(k, "1A");
  image(100, "1B");
  image(101, "1C");
  image(102, "1C");
  dxf += "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\n1E\n3\nACAD_IMAGE_DICT\n350\n1D\n"
         "0\nDICTIONARY\n5\n1D\n3\nA\n350\n1A\n3\nB\n350\n1B\n3\nC\n350\n1C\n";
  for (const char* def : {"1A", "1B", "1C"})
    dxf += std::string("0\nIMAGEDEF\n5\n") + def + "\n1\n" + char('a' + (def[1] - 'A')) +
           ".png\n10\n" + std::to_string(side) + "\n20\n" + std::to_string(side) + "\n";
  dxf += "0\nENDSEC\n0\nEOF\n";
  std::ofstream(dir + "/pictures.dxf") << dxf;
  ASSERT_TRUE(open(dir + "/pictures.dxf")) << error;
  std::system(("rm -rf '" + dir + "'").c_str());

  auto images = all<GX_Image>(model(), gx_id::id_image);
  ASSERT_EQ(images.size(), 103u);
  // Pixels held, each decoded picture counted once.
  std::vector<const CxImage*> decoded;
  uint64_t pixels = 0;
  for (GX_Image* img : images)
    if (img->image() && std::find(decoded.begin(), decoded.end(), img->image()) == decoded.end()) {
      decoded.push_back(img->image());
      pixels += uint64_t(img->image()->GetWidth()) * img->image()->GetHeight();
    }
  EXPECT_EQ(decoded.size(), 2u);
  EXPECT_EQ(pixels, GX_Picture_Share::kDefaultMaxPixels);
  for (int k = 1; k < 100; ++k) EXPECT_TRUE(images[size_t(k)]->shares_picture_with(*images[0]));
  EXPECT_FALSE(images[100]->shares_picture_with(*images[0]));
  // The whole picture is kept (for saving and its pixel properties).
  EXPECT_EQ(images[0]->image()->GetWidth(), uint32_t(side));
  // Saving writes the file's own bytes for each, without a copy per image.
  EXPECT_EQ(images[0]->encoded_bytes().data(), images[99]->encoded_bytes().data());
  for (size_t k : {101u, 102u}) {
    EXPECT_FALSE(images[k]->image());
    EXPECT_STREQ(images[k]->get_filename(), "c.png");
  }
  ASSERT_EQ(ui.count(), 1u);
  const std::string note = ui.entries()[0].text;
  EXPECT_NE(note.find(std::to_string(GX_Picture_Share::kDefaultMaxPixels)), std::string::npos) << note;
  EXPECT_NE(note.find("c.png"), std::string::npos) << note;
  EXPECT_EQ(note.find("b.png"), std::string::npos) << note;
  EXPECT_EQ(note.find("not found"), std::string::npos) << note;
}

// A drawing's own change to one image's pixels leaves the others that share its picture as
// they were.
TEST_F(Import_Test, ChangingOneSharedPictureCopiesItFirst) {
  const std::string dir =
      std::string(ZY_TEST_BINARY_DIR) + "/import_shared_" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  QImage pic(4, 2, QImage::Format_RGB32);
  pic.fill(Qt::red);
  ASSERT_TRUE(pic.save(QString::fromStdString(dir + "/p.png")));
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int k = 0; k < 2; ++k)
    dxf += "0\nIMAGE\n5\n" + std::to_string(0x200 + k) +
           "\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n12\n0\n22\n1\n13\n4\n23\n2\n340\n1A\n";
  dxf += "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\n1A\n1\np.png\n10\n4\n20\n2\n"
         "0\nENDSEC\n0\nEOF\n";
  std::ofstream(dir + "/shared.dxf") << dxf;
  ASSERT_TRUE(open(dir + "/shared.dxf")) << error;
  std::system(("rm -rf '" + dir + "'").c_str());
  auto images = all<GX_Image>(model(), gx_id::id_image);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_TRUE(images[0]->shares_picture_with(*images[1]));
  images[0]->set_real(gx_prop::prop_image_angle, 3.14159265358979323846 / 2, 0);
  EXPECT_FALSE(images[0]->shares_picture_with(*images[1]));
  EXPECT_EQ(images[0]->image()->GetWidth(), 2u);
  EXPECT_EQ(images[1]->image()->GetWidth(), 4u);
  EXPECT_TRUE(images[0]->encoded_bytes().empty());
  EXPECT_FALSE(images[1]->encoded_bytes().empty());
}

// A drawing rendered through the kernel, black background, 400 pixels high.
class Picture : public Import_Test {
 protected:
  // The view's window exists before the drawing is opened into its operation.
  Picture() : wnd(zy_create_window(nullptr, RECT{0, 0, 400, 400})) {
    op.init(wnd, "picture");
    gx_set_active_operation(&op);
  }
  ~Picture() override {
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
  }
  QImage render(const Zy_Rect& area) {
    Zy_Rect region = area;
    const std::string path =
        std::string(ZY_TEST_BINARY_DIR) + "/import_picture_" + std::to_string(::getpid()) + ".png";
    bool ok = op.draw_render() &&
              op.draw_render()->export_image(path.c_str(), region, 0, 400, 0, 0x000000, 96);
    QImage img(QString::fromStdString(path));
    std::remove(path.c_str());
    EXPECT_TRUE(ok);
    return img;
  }
  HWND wnd;
  // The pixel of a drawing point, for a square region `area` rendered 400 x 400.
  static QPoint at(const Zy_Rect& area, double x, double y) {
    const double w = area.rb().x - area.lt().x, h = area.lt().y - area.rb().y;
    return QPoint(int((x - area.lt().x) / w * 399), int((area.lt().y - y) / h * 399));
  }
  // Any pixel of the 5 x 5 square about p drawn: lines are one pixel wide.
  static bool lit(const QImage& img, QPoint p) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (img.valid(p.x() + dx, p.y() + dy) && (img.pixel(p.x() + dx, p.y() + dy) & 0xFFFFFF))
          return true;
    return false;
  }
};

TEST_F(Picture, SolidHatchFillsInsideItsBoundaryOnly) {
  NEED_FIXTURES();
  g_y_dir = true;
  ASSERT_TRUE(open(fixture("hatches.dxf"))) << error;
  const Zy_Rect area(Zy_Pt(-5, 15), Zy_Pt(15, -5));
  QImage img = render(area);
  ASSERT_FALSE(img.isNull());
  const QRgb inside = img.pixel(at(area, 5, 5));
  EXPECT_EQ(qRed(inside), 255);  // red, colour 1
  EXPECT_EQ(qGreen(inside), 0);
  EXPECT_FALSE(lit(img, at(area, -2, 5)));
  EXPECT_FALSE(lit(img, at(area, 5, 12)));
}

TEST_F(Picture, ArcSweepsCounterClockwiseAndMirroredReferencesFlip) {
  NEED_FIXTURES();
  g_y_dir = true;
  // An arc from 0 to 90 degrees about (0, 0), and the block C (a unit circle) referenced
  // seen from below with x scale 2 at (6, 0): mirrored, it still lies about (6, 0).
  const std::string path =
      std::string(ZY_TEST_BINARY_DIR) + "/import_arc_" + std::to_string(::getpid()) + ".dxf";
  {
    std::ofstream f(path);
    f << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nC\n70\n0\n10\n0\n20\n0\n30\n0\n3\nC\n"
         "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDBLK\n8\n0\n"
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
         "0\nARC\n8\n0\n62\n1\n10\n0\n20\n0\n30\n0\n40\n4\n50\n0\n51\n90\n"
         "0\nINSERT\n8\n0\n62\n3\n2\nC\n10\n-6\n20\n0\n30\n0\n41\n2\n42\n2\n43\n1\n"
         "210\n0\n220\n0\n230\n-1\n0\nENDSEC\n0\nEOF\n";
  }
  ASSERT_TRUE(open(path)) << error;
  std::remove(path.c_str());
  const Zy_Rect area(Zy_Pt(-10, 10), Zy_Pt(10, -10));
  QImage img = render(area);
  ASSERT_FALSE(img.isNull());
  const double r = 4 / std::sqrt(2.0);
  EXPECT_TRUE(lit(img, at(area, r, r)));     // the sweep's middle, first quadrant
  EXPECT_FALSE(lit(img, at(area, -r, -r)));  // not the third quadrant
  // The block's line runs from the insertion point towards -x once mirrored: (6,0)..(4,0).
  EXPECT_TRUE(lit(img, at(area, 5, 0)));
  EXPECT_FALSE(lit(img, at(area, 7, 0)));
}

TEST_F(Picture, TextStandsOnItsBaseline) {
  g_y_dir = true;
  const std::string path =
      std::string(ZY_TEST_BINARY_DIR) + "/import_text_" + std::to_string(::getpid()) + ".dxf";
  std::ofstream(path) << "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n62\n2\n10\n-8\n20\n0\n"
                         "30\n0\n40\n4\n1\nHHHH\n0\nENDSEC\n0\nEOF\n";
  ASSERT_TRUE(open(path)) << error;
  std::remove(path.c_str());
  const Zy_Rect area(Zy_Pt(-10, 10), Zy_Pt(10, -10));
  QImage img = render(area);
  ASSERT_FALSE(img.isNull());
  // The letters' stems stand between the baseline and the text height, nothing below.
  bool above = false, below = false;
  for (double x = -8; x < 0; x += 0.05) {
    above = above || lit(img, at(area, x, 2));
    below = below || lit(img, at(area, x, -1));
  }
  EXPECT_TRUE(above);
  EXPECT_FALSE(below);
}

// Dimensions of every kind the kernel draws, and the file's own (blocks kept for ticks and
// arrow blocks, filled arrows drawn from the dimension's data), drawn through the renderer,
// then the kernel's moved and turned in place: the very pixels of fixtures drawn when each
// dimension's text still kept its strokes. ZY_UPDATE_GOLDEN=1 writes them again.
TEST_F(Picture, DimensionsDrawTheSamePixelsAfterTheirTextsLetTheirStrokesGo) {
  NEED_FIXTURES();
  g_y_dir = true;
  ASSERT_TRUE(open(fixture("dims_blocks.dxf"))) << error;
  struct Made {
    int kind;
    Zy_Pt p2, p3, p4, definition, text;
    const char* font;
  };
  // Laid out from x 130 on; an aligned one too short for its text, which moves beside it.
  const Made made[] = {
      {gx_dim_geom::kind_rotated, {130, 0}, {150, 0}, {}, {150, 8}, {140, 10}, nullptr},
      {gx_dim_geom::kind_rotated, {130, 20}, {150, 20}, {}, {150, 28}, {140, 30}, "simhei.ttf"},
      {gx_dim_geom::kind_aligned, {160, 0}, {162, 2}, {}, {161, 5}, {161, 5}, nullptr},
      {gx_dim_geom::kind_aligned, {160, 20}, {175, 35}, {}, {172, 38}, {168, 30}, "simhei.ttf"},
      {gx_dim_geom::kind_angular_3_points, {200, 40}, {185, 60}, {185, 40}, {195, 50}, {}, nullptr},
      {gx_dim_geom::kind_diameter, {}, {}, {215, 75}, {195, 75}, {205, 75}, nullptr},
      {gx_dim_geom::kind_radius, {}, {}, {150, 80}, {140, 70}, {147, 77}, "simhei.ttf"},
  };
  std::vector<GX_Dimension*> kernel_built;
  for (const Made& m : made) {
    auto d = std::make_unique<GX_Dimension>();
    d->flag(uint8_t(m.kind));
    d->dim_pt2(m.p2);
    d->dim_pt3(m.p3);
    d->dim_pt4(m.p4);
    d->definition_pt(m.definition);
    d->text_mid(m.text);
    d->general().color(0x00FFFF);
    d->dim_style().text_style().font_lib(m.font ? m.font : "txt.shx");
    d->build_draw();
    kernel_built.push_back(d.get());
    drawing().add_object(d.release());
  }
  auto dims = all<GX_Dimension>(model(), gx_id::id_dimension);
  ASSERT_EQ(dims.size(), 10u + std::size(made));
  EXPECT_EQ(dims[4]->insert(), nullptr);  // the file's filled arrows, drawn from its data
  EXPECT_NE(dims[3]->insert(), nullptr);  // ticks, drawn from its block
  auto golden = [&](const char* name, const Zy_Rect& area) {
    const QImage img = render(area);
    ASSERT_FALSE(img.isNull()) << name;
    const std::string path = std::string(ZY_TEST_SOURCE_DIR) + "/tests/import/golden/" + name;
    const char* update = std::getenv("ZY_UPDATE_GOLDEN");
    if (update && *update == '1') {
      ASSERT_TRUE(img.save(QString::fromStdString(path))) << path;
      return;
    }
    const QImage want(QString::fromStdString(path));
    ASSERT_FALSE(want.isNull()) << path << " is missing";
    EXPECT_TRUE(img.convertToFormat(QImage::Format_RGB32) ==
                want.convertToFormat(QImage::Format_RGB32))
        << name;
  };
  golden("dims_file_filled.png", Zy_Rect(Zy_Pt(-3, 49), Zy_Pt(13, 33)));
  golden("dims_file_ticks.png", Zy_Rect(Zy_Pt(-3, 89), Zy_Pt(13, 73)));
  golden("dims_kernel.png", Zy_Rect(Zy_Pt(125, 90), Zy_Pt(225, -10)));
  // Moved and turned with their display: the texts follow without a build, and pick where
  // they are drawn.
  const Zy_Tran turn = translate_transf(Zy_Vec(-175, -40, 0)) * rotate_transf(0.5) *
                       translate_transf(Zy_Vec(175, 140, 0));
  auto text_of = [](GX_Dimension& d) {
    auto* nodes = dynamic_cast<GX_Draw_Nodes*>(d.draw_node());
    return nodes ? dynamic_cast<GX_Draw_Dim_Text*>(nodes->node_list().tail()) : nullptr;
  };
  ASSERT_NE(text_of(*kernel_built[1]), nullptr);
  const Zy_Pt ink = text_of(*kernel_built[1])->strokes().points()[0];
  for (GX_Dimension* d : kernel_built) {
    d->translate(turn, 1);
    if (d->draw_node()) d->draw_node()->build_rect();
  }
  golden("dims_kernel_moved.png", Zy_Rect(Zy_Pt(115, 210), Zy_Pt(235, 90)));
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_TRUE(kernel_built[1]->pick(ink * turn, scratch, 0.01, snapped, code, index, nullptr));
  EXPECT_EQ(code, 1050);
  EXPECT_FALSE(kernel_built[1]->pick(ink, scratch, 0.01, snapped, code, index, nullptr));
}

// Architectural ticks the kernel draws show the pixels of the same ticks drawn from their
// block: the tick, its width and the lines meeting it (the text, whose exact place may
// differ, is left outside the view). The block's wide line is stroked by a pen of its width,
// the kernel's tick filled and outlined: the kernel's may add a rim one pixel wide, no more.
TEST_F(Picture, TicksDrawnFromTheDimensionShowWhatTheirBlockShows) {
  NEED_FIXTURES();
  g_y_dir = true;
  ASSERT_TRUE(open(fixture("dims_blocks.dxf"))) << error;
  auto dims = all<GX_Dimension>(model(), gx_id::id_dimension);
  ASSERT_EQ(dims.size(), 10u);
  ASSERT_EQ(dims[6]->insert(), nullptr);
  ASSERT_NE(dims[8]->insert(), nullptr);
  for (double end : {0.0, 10.0}) {
    SCOPED_TRACE(end);
    const Zy_Rect own(Zy_Pt(end - 2, 127), Zy_Pt(end + 2, 123));
    const Zy_Rect block(Zy_Pt(end + 18, 127), Zy_Pt(end + 22, 123));
    const QImage a = render(own).convertToFormat(QImage::Format_RGB32);
    const QImage b = render(block).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    auto on = [](const QImage& img, int x, int y) {
      return img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFF) != 0;
    };
    int lit_pixels = 0, missing = 0, beyond_rim = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        lit_pixels += on(b, x, y);
        missing += on(b, x, y) && !on(a, x, y);
        if (!on(a, x, y) || on(b, x, y)) continue;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || on(b, x + dx, y + dy);
        beyond_rim += !near;
      }
    // The tick is 15 pixels wide across 140: far more than the lines alone light.
    EXPECT_GT(lit_pixels, 1500);
    // A few of the block's rim pixels where the two roundings part.
    EXPECT_LE(missing, lit_pixels / 200);
    EXPECT_EQ(beyond_rim, 0);
    // Along the stroke's diagonal, not the other one.
    EXPECT_TRUE(lit(a, at(own, end + 0.4, 125.4)));
    EXPECT_FALSE(lit(a, at(own, end - 0.4, 125.4)));
  }
}

}  // namespace
