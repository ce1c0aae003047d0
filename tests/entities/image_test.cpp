// Raster images, image output and OLE objects: type codes, creation from files, records that
// keep the picture's bytes, names from files confined to the image folder, background
// loading and deletion, animation frames, properties, picking, moving and copies.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <set>

#include "entity_test_util.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_ole.h"
#include "tests/support/temp_dir.h"
#include "tests/zyimage/test_support.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "zyimage/cx_image.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string write_png(const Temp_Dir& dir, const std::string& name, DWORD w, DWORD h) {
  CxImage img = zyimage_test::make_pattern(w, h);
  const std::string path = dir.file(name);
  EXPECT_TRUE(img.Save(path.c_str(), CXIMAGE_FORMAT_PNG));
  return path;
}

TEST(FindImageType, ExtensionTable) {
  struct Case {
    const char* path;
    int code;
  } cases[] = {{"A.JPG", 3}, {"a.jpeg", 3}, {"a.TIFF", 6}, {"a.wbmp", 9}, {"a.xyz", 0}, {"noext", -1},
               {"a.b.png", 4}, {"x.emf", 10}, {"x.", 0}, {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindImageType(c.path), c.code) << (c.path ? c.path : "null");
  // Longer than any fixed buffer, and a lead byte as the very last byte.
  EXPECT_EQ(FindImageType((std::string(5000, 'd') + ".gif").c_str()), 2);
  EXPECT_EQ(FindImageType("a.p\x81"), 0);
}

TEST(GX_Image, CreatedFromAFileOrNotAtAll) {
  Temp_Dir dir;
  const std::string png = write_png(dir, "pic.png", 64, 48);
  GX_Drawing d;
  GX_Image* img = api_gx_create_image(d, png.c_str(), Zy_Pt(10, 20));
  ASSERT_NE(img, nullptr);
  EXPECT_DOUBLE_EQ(img->width(), 64);
  EXPECT_DOUBLE_EQ(img->height(), 48);
  expect_pt(img->lt(), -22, 44);
  EXPECT_EQ(img->image_format(), 4);
  EXPECT_EQ(img->encoded_bytes(), file_bytes(png));
  EXPECT_EQ(d.object_list().count(), 1);

  const std::string junk = dir.write("junk.png", "not a picture");
  for (const std::string& bad : {dir.file("missing.png"), junk}) {
    EXPECT_EQ(api_gx_create_image(d, bad.c_str(), Zy_Pt()), nullptr) << bad;
    EXPECT_EQ(d.object_list().count(), 1);
  }
}

TEST(GX_Image, RecordKeepsThePictureBytesAndRefusesDamage) {
  Temp_Dir dir;
  const std::string png = write_png(dir, "pic.png", 8, 6);
  GX_Drawing d;
  GX_Image* img = api_gx_create_image(d, png.c_str(), Zy_Pt(1, 2));
  ASSERT_NE(img, nullptr);
  const std::vector<uint8_t> original = file_bytes(png);
  Bytes rec = record_of(*img);
  Bytes pic(original.begin(), original.end());
  ASSERT_NE(std::search(rec.begin(), rec.end(), pic.begin(), pic.end()), rec.end());

  GX_Drawing back;
  ASSERT_EQ(read_into(back, rec), gx_result::ok);
  auto* b = only_entity<GX_Image>(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_int(gx_prop::prop_image_pixel_width, 0), 8);
  EXPECT_EQ(b->encoded_bytes(), original);  // saved again, the same bytes
  expect_pt(b->center(), 1, 2);

  // An image not painted yet (so not loaded) still saves its file's bytes.
  GX_Image lazy;
  lazy.set_filename(png.c_str());
  GX_Drawing l;
  ASSERT_EQ(read_into(l, record_of(lazy)), gx_result::ok);
  auto* lb = only_entity<GX_Image>(l);
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(lb->encoded_bytes(), original);
  EXPECT_NE(lb->image(), nullptr);

  // Changed pixels are encoded anew.
  b->set_int(gx_prop::prop_image_alpha, 128, 0);
  EXPECT_TRUE(b->encoded_bytes().empty());

  // A huge or negative picture size, and a vector flag with no picture to size it.
  const Bytes head = bytes_of({'G'}) + xdata_of(*img) + pos_bytes(0, 0, 0) + bytes_of({4, 0});
  const Bytes tail = pos_bytes(0, 0, 0) + double_bytes(1) + double_bytes(1) + double_bytes(0) + int_bytes(0) +
                     int_bytes(0) + int_bytes(0);
  for (const Bytes& bad : {head + int_bytes(0x7FFFFFFF), head + int_bytes(-5),
                           head + int_bytes(0) + tail + bytes_of({1}) + pos_bytes(0, 0, 0)}) {
    GX_Drawing e;
    EXPECT_NE(read_into(e, bad), gx_result::ok);
    EXPECT_EQ(e.object_list().count(), 0);
  }
}

TEST(GX_Image, NamesFromFilesStayInsideTheImageFolder) {
  Temp_Dir images, outside;
  write_png(images, "pic.png", 4, 4);
  write_png(outside, "secret.png", 4, 4);
  gx_set_opening_image_directory(images.path().c_str());
  GX_Image src;
  src.only_save_filename(true);
  struct Case {
    std::string stored;
    bool found;
  } cases[] = {{"C:\\old\\place\\PIC.PNG", true},
               {outside.file("secret.png"), false},
               {"..\\..\\" + outside.file("secret.png"), false},
               {"..", false}};
  for (const Case& c : cases) {
    src.set_filename(c.stored.c_str());
    GX_Drawing d;
    ASSERT_EQ(read_into(d, record_of(src)), gx_result::ok) << c.stored;
    auto* img = only_entity<GX_Image>(d);
    ASSERT_NE(img, nullptr);
    EXPECT_STREQ(img->get_filename(), c.stored.c_str());  // the stored name is kept as it was
    Raster r(4, 4);
    Zy_Tran view;
    img->draw(nullptr, r.q, view);
    ASSERT_TRUE(gx_wait_image_loader(5000));
    img->draw(nullptr, r.q, view);
    EXPECT_EQ(img->image() != nullptr, c.found) << c.stored;
  }
  gx_set_opening_image_directory("");
}

// A PNG declaring w x h pixels that holds none: its size is known, its pixels are not.
std::string write_png_header(const Temp_Dir& dir, const std::string& name, uint32_t w, uint32_t h) {
  auto crc32 = [](const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& kind, const std::string& data) {
    return be(uint32_t(data.size())) + kind + data + be(crc32(kind + data));
  };
  const std::string ihdr = be(w) + be(h) + std::string{8, 2, 0, 0, 0};
  const std::string empty_deflate("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  return dir.write(name, "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", empty_deflate) +
                             chunk("IEND", ""));
}

// A KRX drawing whose images name picture files beside it decodes each file once for all of
// them, within the drawing's pixel budget; a file beyond it is named once and not decoded when
// drawn.
TEST(GX_Image, KrxImagesNamingOneFileShareOneDecodedPicture) {
  Temp_Dir dir;
  write_png(dir, "pic.png", 64, 32);
  write_png_header(dir, "huge.png", 12000, 12000);  // past 2^27 pixels on its own
  GX_Drawing source;
  for (int i = 0; i < 103; ++i) {
    auto* img = new GX_Image;
    img->only_save_filename(true);
    img->set_filename(dir.file(i < 100 ? "pic.png" : "huge.png").c_str());
    img->center(Zy_Pt(i * 10, 0));
    source.add_object(img);
  }
  const std::string path = dir.file("pictures.krx");
  GX_Krx_Stream out;
  out.drawing(&source);
  ASSERT_TRUE(out.save_jxn(path.c_str())) << out.last_result();

  zy::UiRecorder ui;
  GX_Drawing read;
  GX_Krx_Stream in;
  in.drawing(&read);
  ASSERT_TRUE(in.load_jxn(path.c_str())) << in.last_result();
  ASSERT_EQ(read.object_list().count(), 103);
  // Drawn once each, as the window would: a picture not yet there is loaded then.
  Raster r(4, 4);
  Zy_Tran view;
  std::set<const CxImage*> decoded;
  uint64_t pixels = 0;
  int without = 0;
  for (GX_Object* o = read.object_list().get_head(); o; o = o->next()) {
    auto* img = dynamic_cast<GX_Image*>(o);
    ASSERT_NE(img, nullptr);
    img->draw(nullptr, r.q, view);
    ASSERT_TRUE(gx_wait_image_loader(5000));
    img->draw(nullptr, r.q, view);
    if (!img->image()) ++without;
    else if (decoded.insert(img->image()).second)
      pixels += uint64_t(img->image()->GetWidth()) * img->image()->GetHeight();
  }
  EXPECT_EQ(pixels, 64u * 32u);
  EXPECT_EQ(without, 3);
  ASSERT_EQ(ui.count(), 1);
  EXPECT_NE(ui.entries()[0].text.find("huge.png"), std::string::npos) << ui.entries()[0].text;
}

TEST(GX_Image, LoadsInTheBackgroundAndSurvivesDeletion) {
  Temp_Dir dir;
  const std::string png = write_png(dir, "pic.png", 20, 20);
  Context_Scope ctx;
  Raster r(20, 20);
  Zy_Tran view;
  GX_Image img;
  img.set_filename(png.c_str());
  img.width(20);
  img.height(20);
  img.center(Zy_Pt(10, 10));
  img.build_draw();
  img.draw(nullptr, r.q, view);  // starts the loader, draws nothing yet
  ASSERT_TRUE(gx_wait_image_loader(5000));
  img.draw(nullptr, r.q, view);  // the GUI thread takes the picture in
  ASSERT_NE(img.image(), nullptr);
  EXPECT_NE(r.at(10, 10), 0u);

  for (int i = 0; i < 20; ++i) {
    auto gone = std::make_unique<GX_Image>();
    gone->set_filename(png.c_str());
    gone->draw(nullptr, r.q, view);
    gone.reset();  // while the worker may still decode
    ASSERT_TRUE(gx_wait_image_loader(5000));
  }
  EXPECT_EQ(gx_loading_image_flag(), 0);
}

// Images showing one picture smaller than it draw a copy scaled once for that size: each
// shows the whole picture in its own place, and a picture that changes is scaled anew.
TEST(GX_Image, ImagesSharingAPictureDrawItScaledDown) {
  Temp_Dir dir;
  CxImage red;
  red.Create(400, 200, 24, CXIMAGE_FORMAT_BMP);
  for (LONG y = 0; y < 200; ++y)
    for (LONG x = 0; x < 400; ++x) red.SetPixelColor(x, y, RGB(255, 0, 0));
  const std::string path = dir.file("red.png");
  ASSERT_TRUE(red.Save(path.c_str(), CXIMAGE_FORMAT_PNG));
  GX_Picture_Share share;
  GX_Image a, b;
  for (GX_Image* img : {&a, &b}) {
    ASSERT_TRUE(img->init_cximage(path.c_str(), 4, share));
    img->width(40);
    img->height(20);
  }
  ASSERT_TRUE(a.shares_picture_with(b));
  a.center(Zy_Pt(20, 10));
  b.center(Zy_Pt(70, 10));
  Raster r(100, 20);
  Zy_Tran view;
  for (GX_Image* img : {&a, &b, &a}) img->draw(nullptr, r.q, view);
  EXPECT_EQ(r.count(RGB(255, 0, 0)), 2 * 40 * 20);
  // A change gives the image pixels of its own; the copy scaled from the shared picture is
  // not drawn for it, and the other image keeps the picture as it was.
  a.mirror_pixels();
  CxImage* own = a.image();
  ASSERT_FALSE(a.shares_picture_with(b));
  EXPECT_TRUE(a.encoded_bytes().empty());
  for (LONG y = 0; y < 200; ++y)
    for (LONG x = 0; x < 400; ++x) own->SetPixelColor(x, y, RGB(0, 0, 255));
  Raster again(100, 20);
  for (GX_Image* img : {&a, &b}) img->draw(nullptr, again.q, view);
  EXPECT_EQ(again.count(RGB(0, 0, 255)), 40 * 20);
  EXPECT_EQ(again.count(RGB(255, 0, 0)), 40 * 20);
}

// A picture that finishes loading repaints the views of its own drawing, not the view that
// last had the mouse; the loader ends with the application object, so none is left running.
TEST(GX_Image, ALoadedPictureRepaintsItsOwnViewsAndLoadersEndWithTheApplication) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "needs an application of its own";
  Temp_Dir dir;
  const std::string small = write_png(dir, "small.png", 20, 20);
  const std::string large = write_png(dir, "large.png", 1500, 1500);
  int argc = 1;
  char name[] = "image_test";
  char* argv[] = {name, nullptr};
  auto app = std::make_unique<QCoreApplication>(argc, argv);
  HWND w1 = zy_create_window(nullptr, RECT{0, 0, 40, 40});
  HWND w2 = zy_create_window(nullptr, RECT{0, 0, 40, 40});
  {
    GX_Operation own, other;
    own.init(w1, "own");
    other.init(w2, "other");
    auto* img = new GX_Image;
    img->set_filename(small.c_str());
    img->center(Zy_Pt(10, 10));
    img->width(20);
    img->height(20);
    own.drawing()->add_object(img);
    img->build_draw();
    gx_set_active_operation(&other);
    own.draw_render()->update_flag();
    other.draw_render()->update_flag();
    Raster r(20, 20);
    Zy_Tran view;
    img->draw(nullptr, r.q, view);  // starts the load
    ASSERT_TRUE(gx_wait_image_loader(5000));
    QElapsedTimer clock;
    clock.start();
    while (!img->image() && clock.elapsed() < 3000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_NE(img->image(), nullptr);
    EXPECT_TRUE(own.draw_render()->update_flag());
    EXPECT_FALSE(other.draw_render()->update_flag());
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(w1);
  DestroyWindow(w2);

  // A load still decoding when the application goes is waited for, not left behind.
  GX_Image pending;
  pending.set_filename(large.c_str());
  Raster r(4, 4);
  Zy_Tran view;
  pending.draw(nullptr, r.q, view);
  EXPECT_EQ(gx_loading_image_flag(), 1);
  app.reset();
  EXPECT_EQ(gx_loading_image_flag(), 0);
}

// An image without its picture shows its frame and file name; the name's box is part of
// the image's extents, so a view of the extents (zoom all) holds the whole name.
TEST(GX_Image, MissingPicturesLabelIsWithinItsExtents) {
  Context_Scope ctx;
  GX_Image img;
  img.set_filename("/nowhere/a_rather_long_picture_name.png");
  img.picture_not_found();
  img.width(8);
  img.height(8);
  img.center(Zy_Pt(4, 4));
  img.build_draw();
  // The name sticks out of its 8-unit frame to the right, and the extents follow it.
  const double right = img.rect().rb().x;
  EXPECT_GT(right, 12.0);
  EXPECT_NEAR(img.rect().lt().y, 8.0, 1e-9);
  EXPECT_NEAR(img.rect().rb().y, 0.0, 1e-9);
  Raster r(300, 120);
  SetTextColor(r.q.GetDC(), RGB(255, 255, 255));
  Zy_Tran view = scale_transf(10.0);
  img.draw(nullptr, r.q, view);
  int beyond_frame = 0, beyond_extents = 0;
  for (int x = 90; x < r.w; ++x)
    for (int y = 0; y < r.h; ++y)
      if (r.at(x, y) != 0) (x > int(right * 10) + 1 ? beyond_extents : beyond_frame)++;
  EXPECT_GT(beyond_frame, 0);
  EXPECT_EQ(beyond_extents, 0);
  // With its picture the image is its frame alone.
  Temp_Dir dir;
  GX_Image shown;
  ASSERT_TRUE(shown.init_cximage(write_png(dir, "a_rather_long_picture_name.png", 8, 8).c_str(), 4));
  shown.set_filename(dir.file("a_rather_long_picture_name.png").c_str());
  shown.width(8);
  shown.height(8);
  shown.center(Zy_Pt(4, 4));
  shown.build_draw();
  EXPECT_NEAR(shown.rect().rb().x, 8.0, 1e-9);
}

TEST(GX_Image, AnimatedFramesAdvanceOnTheirTimer) {
  const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<zyimage_test::GifFrame> frames;
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back({std::vector<uint8_t>(4, k), -1});
  const QByteArray gif = zyimage_test::make_gif(2, 2, palette, frames);
  Temp_Dir dir;
  const std::string path = dir.write("anim.gif", gif.toStdString());

  GX_Image still;
  ASSERT_TRUE(still.init_image_array(write_png(dir, "one.png", 2, 2).c_str(), Zy_Pt()));
  EXPECT_EQ(still.array_size(), 0);

  int argc = 1;
  char name[] = "image_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  GX_Image img;
  ASSERT_TRUE(img.init_image_array(path.c_str(), Zy_Pt(5, 5)));
  EXPECT_EQ(img.array_size(), 3);
  ASSERT_EQ(img.image_array().size(), 3u);
  EXPECT_EQ(img.image_array()[1].get(), img.frame(1));
  EXPECT_TRUE(img.timer_running());
  // A clip needs an image and three points; nothing is drawn or changed.
  Zy_Pt corners[3] = {Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(0, 1)};
  struct Clip {
    CxImage* image;
    Zy_Pt* pts;
    int count;
    bool ok;
  } const clips[] = {{img.image_array()[0].get(), corners, 3, true},
                     {nullptr, corners, 3, false},
                     {img.image_array()[0].get(), nullptr, 3, false},
                     {img.image_array()[0].get(), corners, 2, false}};
  for (const Clip& c : clips)
    EXPECT_EQ(img.draw_image_by_loops_ex(c.image, c.pts, c.count), c.ok) << c.count;
  for (int want : {1, 2, 0}) {
    img.advance_frame();
    EXPECT_EQ(img.current_frame(), want);
  }
  QElapsedTimer clock;
  clock.start();
  while (img.current_frame() == 0 && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_NE(img.current_frame(), 0);
  img.set_int(gx_prop::prop_image_frame_interval, 40, 0);
  EXPECT_TRUE(img.timer_running());
}

TEST(GX_Image, PropertiesPickMoveAndCopy) {
  Temp_Dir dir;
  GX_Drawing d;
  GX_Image* img = api_gx_create_image(d, write_png(dir, "p.png", 4, 2).c_str(), Zy_Pt(0, 0));
  ASSERT_NE(img, nullptr);
  img->set_real(gx_prop::prop_image_angle, 3.141592653589793 / 2, 0);
  EXPECT_EQ(img->get_int(gx_prop::prop_image_pixel_width, 0), 2);  // pixels turned
  EXPECT_EQ(img->get_real(gx_prop::prop_image_angle, 0), 0.0);     // the stored angle stays
  EXPECT_TRUE(img->encoded_bytes().empty());

  Zy_Pt snapped;
  Zy_Pt_List scratch;
  int code = 0, second = 0;
  EXPECT_TRUE(img->pick(Zy_Pt(0.01, 0), scratch, 0.1, snapped, code, second, nullptr));
  EXPECT_EQ(code, 3083);
  EXPECT_EQ(second, 1016);
  expect_pt(snapped, 0, 0);
  EXPECT_FALSE(img->pick(Zy_Pt(9, 9), scratch, 0.1, snapped, code, second, nullptr));

  img->translate(rotate_transf(3.141592653589793 / 2, Zy_Vec(0, 0, 1)), 1);
  EXPECT_NEAR(img->width(), 2, 1e-9);
  EXPECT_NEAR(img->height(), 4, 1e-9);

  GX_Line line;
  GX_Object* wrong = &line;
  EXPECT_FALSE(img->copy_to(wrong));
  GX_Object* copy = nullptr;
  ASSERT_TRUE(img->copy_to(copy));
  std::unique_ptr<GX_Object> own(copy);
  auto* c = dynamic_cast<GX_Image*>(copy);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->image(), nullptr);
  EXPECT_NE(c->image(), img->image());
  EXPECT_EQ(c->image()->GetWidth(), img->image()->GetWidth());
}

// A context showing a view: ten pixels a unit, y down, the origin at pixel (100, 100).
struct View_Context : GX_Basic_Context {
  bool view_transform(Zy_Tran& out) const override {
    out = scale_transf(10.0, -10.0, 1.0) * translate_transf(Zy_Vec(100, 100, 0));
    return true;
  }
};

TEST(GX_Image, FixedScreenSizePicksInPixelsAboutTheCentre) {
  Temp_Dir dir;
  GX_Drawing d;
  GX_Image* img = api_gx_create_image(d, write_png(dir, "p.png", 4, 2).c_str(), Zy_Pt(0, 0));
  ASSERT_NE(img, nullptr);  // 4 x 2 units about the origin
  img->set_int(gx_prop::prop_screen_size_first, 10, 0);
  img->set_int(gx_prop::prop_screen_size_second, 10, 0);
  Zy_Pt snapped;
  Zy_Pt_List scratch;
  auto picks = [&](const Zy_Pt& p, int* code_out = nullptr) {
    int code = 0, second = 0;
    const bool hit = img->pick(p, scratch, 0.1, snapped, code, second, nullptr);
    if (code_out) *code_out = code;
    return hit;
  };
  // No view shown: the drawing rectangle decides.
  EXPECT_TRUE(picks(Zy_Pt(1.5, 0)));
  View_Context ctx;
  gx_context::Scope scope(&ctx);
  int code = 0;
  EXPECT_TRUE(picks(Zy_Pt(0.5, 0.5), &code));  // 5 pixels off, within 10 / 2 + 1
  EXPECT_EQ(code, 3083);
  expect_pt(snapped, 0.5, 0.5);
  EXPECT_FALSE(picks(Zy_Pt(1.5, 0)));  // inside the rectangle, 15 pixels off
  EXPECT_FALSE(picks(Zy_Pt(2, -1)));   // the corner key is not offered
  EXPECT_TRUE(picks(Zy_Pt(0.02, 0), &code));
  expect_pt(snapped, 0, 0);
  img->set_int(gx_prop::prop_screen_size_second, 0, 0);  // both sizes are needed
  EXPECT_TRUE(picks(Zy_Pt(1.5, 0)));
}

TEST(GX_Image, VectorPointsByRowsTopFirst) {
  Temp_Dir dir;
  GX_Drawing d;
  GX_Image* img = api_gx_create_image(d, write_png(dir, "p.png", 4, 2).c_str(), Zy_Pt(10, 10));
  ASSERT_NE(img, nullptr);
  const std::vector<GX_Image_Point*>& rows = img->get_pts();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(img->vector_points().size(), 8u);
  // Row 0 of the points is the bottom row of pixels; the row list starts at the top.
  EXPECT_DOUBLE_EQ(rows[0][0].y, 10.0);
  EXPECT_DOUBLE_EQ(rows[1][0].y, 9.0);
  EXPECT_DOUBLE_EQ(rows[0][3].x, 11.0);
  for (int c = 0; c < 4; ++c) {
    const RGBQUAD q = img->image()->GetPixelColor(c, 1, false);
    EXPECT_EQ(rows[0][c].color, uint32_t(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue))) << c;
  }
  GX_Image empty;
  EXPECT_TRUE(empty.get_pts().empty());
}

TEST(ApiOutPutImage, RendersCurvesIntoABitmapOnWhite) {
  Temp_Dir dir;
  GX_Line a(Zy_Pt(0, 0), Zy_Pt(200, 0)), b(Zy_Pt(0, 50), Zy_Pt(200, 50));
  a.general().color(0x0000FF);
  b.general().color(0xFF0000);
  a.build_draw();
  b.build_draw();
  Zy_Void_List list;
  list.add(&a);
  list.add(&b);
  const std::string out = dir.file("out.bmp");
  ASSERT_TRUE(api_out_put_image(out.c_str(), 0, 100, 0, 0, list));
  CxImage back(out.c_str(), CXIMAGE_FORMAT_BMP);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetWidth(), 400u);
  EXPECT_EQ(back.GetHeight(), 100u);
  // Row 0 is the bottom row: the lower line is red, the upper one blue.
  const RGBQUAD bottom = back.GetPixelColor(200, 0, false), top = back.GetPixelColor(200, 99, false);
  EXPECT_EQ(bottom.rgbRed, 255);
  EXPECT_EQ(top.rgbBlue, 255);
  const RGBQUAD mid = back.GetPixelColor(200, 50, false);
  EXPECT_EQ(mid.rgbRed + mid.rgbGreen + mid.rgbBlue, 3 * 255);

  // A single point, and a drawing so thin it would need a gigapixel bitmap: no file.
  GX_Line dot(Zy_Pt(1, 1), Zy_Pt(1, 1)), thin(Zy_Pt(0, 0), Zy_Pt(1e9, 0.01));
  for (GX_Line* l : {&dot, &thin}) {
    l->build_draw();
    Zy_Void_List one;
    one.add(l);
    const std::string p = dir.file("no.bmp");
    EXPECT_FALSE(api_out_put_image(p.c_str(), 0, 100, 0, 0, one));
    EXPECT_FALSE(std::filesystem::exists(p));
  }
}

TEST(GX_Ole, KeepsItsBytesThroughRecordsAndCopies) {
  GX_Ole o;
  const unsigned char data[] = {1, 2, 3, 0, 255};
  o.set_data(data, 5);
  o.set_upleft(Zy_Pt(1, 2, 3));
  o.set_width(2.5);
  o.set_height(0.0);
  o.set_height(-5.0);
  expect_pt(o.upleft(), 1, 2, 0);
  EXPECT_DOUBLE_EQ(o.height(), 100.0);
  const Bytes rec = record_of(o);
  ASSERT_TRUE(ends_with(rec, bytes_of({'4'}) + xdata_of(o) + pos_bytes(1, 2, 0) + double_bytes(100) +
                                 double_bytes(2.5) + int_bytes(5) + bytes_of({1, 2, 3, 0, 255})));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* b = only_entity<GX_Ole>(d);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->get_len(), 5);
  EXPECT_EQ(b->get_data()[4], 255);

  GX_Object* copy = nullptr;
  ASSERT_TRUE(o.copy_to(copy));
  std::unique_ptr<GX_Object> own(copy);
  auto* c = dynamic_cast<GX_Ole*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_len(), 5);
  EXPECT_DOUBLE_EQ(c->width(), 2.5);
  GX_Line line;
  GX_Object* wrong = &line;
  EXPECT_FALSE(o.copy_to(wrong));

  o.set_data(data, 0);
  EXPECT_TRUE(ends_with(record_of(o), int_bytes(0)));

  const Bytes head = bytes_of({'4'}) + xdata_of(o) + pos_bytes(0, 0, 0) + double_bytes(1) + double_bytes(1);
  for (const Bytes& bad : {head + int_bytes(-1), head + int_bytes(0x7FFFFFFF) + bytes_of({1})}) {
    GX_Drawing e;
    EXPECT_NE(read_into(e, bad), gx_result::ok);
    EXPECT_EQ(e.object_list().count(), 0);
  }
}

TEST(GX_Ole, PickMoveAndPlaceholder) {
  GX_Ole o;
  o.build_draw();
  expect_pt(o.rect().rb(), 100, -100);
  Zy_Pt snapped;
  Zy_Pt_List scratch;
  int code = -7, second = 0;
  ASSERT_TRUE(o.pick(Zy_Pt(10, -80), scratch, 0.5, snapped, code, second, nullptr));
  EXPECT_EQ(code, 3083);  // set, never left stale
  expect_pt(snapped, 10, -80);

  o.translate(scale_transf(2.0), 1);
  EXPECT_DOUBLE_EQ(o.width(), 100.0);
  EXPECT_EQ(o.get_real(-109, 0), 0.0);

  Context_Scope ctx;
  Raster r(20, 20);
  GX_Ole small;
  small.set_upleft(Zy_Pt(2, 18));
  small.set_width(16);
  small.set_height(16);
  r.q.SetColor(0xFFFFFF, false);
  HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
  HGDIOBJ old = SelectObject(r.q.GetDC(), pen);
  Zy_Tran view;
  small.draw(nullptr, r.q, view);
  SelectObject(r.q.GetDC(), old);
  DeleteObject(pen);
  EXPECT_EQ(r.at(10, 10), 0xFFFFFFu);  // the diagonals cross in the middle
  EXPECT_EQ(r.at(10, 4), 0u);
}

}  // namespace
