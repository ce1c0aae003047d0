// The open dialog's preview: KRX header pictures decoded in memory (and refused when their
// header lies), DWG and DXF thumbnails through the exchange plug-in, picture files, the fit
// into the pane, shortcuts, and the dialog's filters and preview box.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>

#include "tests/support/temp_dir.h"
#include "tests/viewer/dialog_test_util.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/dialogs/bx_file_dialog.h"
#include "viewer/dialogs/krx_preview.h"
#include "viewer/dialogs/preview_pane.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A KRX header: the version text, then the sizes and w x h pixels (red = x, green = y,
// blue = 7), then the start of the compressed stream.
Bytes krx_header(uint32_t w, uint32_t h, size_t pixels_given = SIZE_MAX) {
  const std::string head = "(KRX VA0475)";
  Bytes b(head.begin(), head.end());
  put32(b, w);
  put32(b, h);
  const size_t n = std::min<size_t>(pixels_given, size_t(w) * h);
  for (size_t i = 0; i < n; ++i) {
    b.push_back(uint8_t(i % w));
    b.push_back(uint8_t(i / w));
    b.push_back(7);
    b.push_back(0);
  }
  return b;
}

QImage decode(const Bytes& b) { return vuelix::decode_krx_preview(b.data(), b.size()); }

TEST(KrxPreview, DecodesThePicturePixelByPixel) {
  const QImage img = decode(krx_header(3, 2));
  ASSERT_EQ(img.size(), QSize(3, 2));
  EXPECT_EQ(img.pixel(2, 1), qRgb(2, 1, 7));  // rows from the top, red first
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 7));
}

TEST(KrxPreview, HostileHeadersGiveNoPicture) {
  Bytes no_preview = krx_header(0, 0);
  no_preview[12] = '{';
  Bytes other_magic = krx_header(2, 2);
  other_magic[1] = 'J';
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"no preview", no_preview},
      {"zero width", krx_header(0, 5)},
      {"zero height", krx_header(5, 0)},
      {"width above 4096", krx_header(4097, 1, 0)},
      {"height above 4096", krx_header(1, 4097, 0)},
      {"sizes whose product overflows 32 bits", krx_header(0xFFFFFFFF, 0xFFFFFFFF, 0)},
      {"one byte short",
       [] {
         Bytes b = krx_header(4, 4);
         b.pop_back();
         return b;
       }()},
      {"pixels missing", krx_header(4096, 4096, 10)},
      {"cut in the sizes",
       [] {
         Bytes b = krx_header(2, 2);
         b.resize(17);
         return b;
       }()},
      {"not a KRX file", other_magic},
      {"empty", Bytes()},
  };
  for (const Case& c : cases) EXPECT_TRUE(decode(c.bytes).isNull()) << c.what;

  // The largest sides that are allowed, with every byte there.
  EXPECT_EQ(decode(krx_header(4096, 1)).size(), QSize(4096, 1));

  // The same from files, where only the header is read.
  Temp_Dir d;
  const Bytes big = krx_header(4096, 4096, 10);
  EXPECT_TRUE(
      vuelix::read_krx_preview(d.write("big.krx", std::string(big.begin(), big.end()))).isNull());
  EXPECT_TRUE(vuelix::read_krx_preview(d.file("missing.krx")).isNull());
  const Bytes ok = krx_header(3, 2);
  EXPECT_EQ(vuelix::read_krx_preview(d.write("ok.krx", std::string(ok.begin(), ok.end()))).size(),
            QSize(3, 2));
}

using KrxSaved = Drawing_Fixture;

TEST_F(KrxSaved, TheKernelsSavedPreviewReadsBack) {
  Temp_Dir d;
  const std::string path = d.file("plan.krx");
  ASSERT_TRUE(op->save_jxn(path.c_str()));
  const QImage img = vuelix::read_krx_preview(path);
  ASSERT_EQ(img.size(), QSize(150, 180));
  // The line shows on the black background.
  int lit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) lit += img.pixel(x, y) != qRgb(0, 0, 0);
  EXPECT_GT(lit, 20);
}

TEST(PreviewFit, NaturalSizeWhenItFitsElseScaledKeepingTheAspect) {
  const QRect pane(10, 20, 100, 50);
  struct Case {
    QSize picture;
    QRect expected;
  };
  const Case cases[] = {
      {{100, 50}, {10, 20, 100, 50}},   // exactly the pane: natural size
      {{40, 10}, {40, 40, 40, 10}},     // smaller: centred
      {{200, 50}, {10, 32, 100, 25}},   // wider: halved
      {{100, 100}, {35, 20, 50, 50}},   // higher
      {{300, 150}, {10, 20, 100, 50}},  // the pane's aspect: fills it
      {{0, 10}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vuelix::fit_picture(c.picture, pane), c.expected) << c.picture.width();
}

// A DXF whose thumbnail is a 300 x 200 red 8-bit bitmap.
std::string dxf_with_thumbnail() {
  Bytes dib;
  for (uint32_t v : {40u, 300u, 200u}) put32(dib, v);
  dib.insert(dib.end(), {1, 0, 8, 0});  // one plane, 8 bits
  for (int i = 0; i < 4; ++i) put32(dib, 0);
  put32(dib, 2);
  put32(dib, 0);
  put32(dib, 0x000000FF);
  put32(dib, 0x00FF0000);  // colour 1: red
  dib.insert(dib.end(), 300 * 200, 1);
  std::string dxf = "0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n" + std::to_string(dib.size()) + "\n";
  static const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < dib.size(); i += 64) {
    dxf += "310\n";
    for (size_t j = i; j < std::min(dib.size(), i + 64); ++j)
      dxf += {hex[dib[j] >> 4], hex[dib[j] & 15]};
    dxf += "\n";
  }
  return dxf + "0\nENDSEC\n0\nEOF\n";
}

int count_colour(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
  return n;
}

struct PreviewPane : ::testing::Test {
  void SetUp() override {
    dialog_test_app();
    pane_ = std::make_unique<vuelix::CPreviewPane>();
    pane_->resize(202, 202);
  }
  QString file(const std::string& name) const { return QString::fromStdString(d.file(name)); }
  // Shows a file and waits for the worker's picture.
  void show(const QString& path) {
    pane_->show_file(path);
    pane_->settle();
  }
  Temp_Dir d;
  vuelix::CPreviewPane& pane() { return *pane_; }
  std::unique_ptr<vuelix::CPreviewPane> pane_;
  zy::UiRecorder boxes;
};

TEST_F(PreviewPane, DrawingThumbnailsComeFromTheExchangePlugin) {
  d.write("plan.DXF", dxf_with_thumbnail());
  show(file("plan.DXF"));
  QImage img = pane().shown();
  ASSERT_FALSE(img.isNull()) << (boxes.count() ? boxes.entries()[0].text : "");
  ASSERT_EQ(img.size(), QSize(300, 200));  // the stored picture at its own size
  EXPECT_EQ(count_colour(img, qRgb(255, 0, 0)), 300 * 200);
  EXPECT_EQ(pane().picture_rect(), QRect(1, 34, 199, 133));  // scaled down to the width

  // A DWG's stored bitmap, also while the preview box is off.
  pane().set_preview_on(false);
  show(QStringLiteral(ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures/Line_2004.dwg"));
  img = pane().shown();
  ASSERT_FALSE(img.isNull());
  EXPECT_LT(count_colour(img, qRgb(255, 255, 255)), img.width() * img.height());

  // Without a stored picture, or without the file, the pane stays empty.
  d.write("bare.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  for (const char* name : {"bare.dxf", "gone.dwg"}) {
    show(file(name));
    EXPECT_TRUE(pane().shown().isNull()) << name;
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// Holds the preview worker until the test lets it go, and counts the files it reads.
struct HeldWorker {
  static inline QSemaphore entered{0}, go{0};
  static inline std::atomic<int> reads{0};
  static inline std::atomic<bool> on_gui_thread{false};
  static void hook() {
    ++reads;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) on_gui_thread = true;
    entered.release();
    go.tryAcquire(1, 10000);
  }
  HeldWorker() { vuelix::set_preview_read_hook(&hook); }
  ~HeldWorker() {
    vuelix::set_preview_read_hook(nullptr);
    go.release(100);
  }
};

// A 25 MB drawing: the selection returns while the worker reads, the picture is read once
// and a resize only fits it again.
TEST_F(PreviewPane, ALargeDrawingIsReadOffTheGuiThreadOncePerFile) {
  const std::string line = "0\nLINE\n8\n0\n10\n1.5\n20\n2.5\n11\n3.5\n21\n4.5\n";
  std::string big = "0\nSECTION\n2\nENTITIES\n";
  big.reserve(26u << 20);
  while (big.size() < (25u << 20)) big += line;
  d.write("large.dxf", big + "0\nENDSEC\n" + dxf_with_thumbnail());
  d.write("small.dxf", dxf_with_thumbnail());

  HeldWorker held;
  pane().show_file(file("large.dxf"));
  ASSERT_TRUE(HeldWorker::entered.tryAcquire(1, 10000));
  // The worker holds the file unread, yet the selection has returned.
  EXPECT_TRUE(pane().pending());
  EXPECT_TRUE(pane().shown().isNull());
  QImage shot(pane().size(), QImage::Format_RGB32);
  pane().render(&shot);  // paints meanwhile
  HeldWorker::go.release();
  pane().settle();
  EXPECT_FALSE(HeldWorker::on_gui_thread);
  ASSERT_EQ(pane().shown().size(), QSize(300, 200));
  EXPECT_EQ(HeldWorker::reads, 1);

  // Resizes fit the same picture again without reading.
  for (const QSize size : {QSize(402, 302), QSize(160, 160)}) {
    pane().resize(size);
    pane().render(&shot);
    EXPECT_FALSE(pane().pending());
    const QRect inner(QPoint(1, 1), size - QSize(3, 3));
    EXPECT_EQ(pane().picture_rect(), vuelix::fit_picture(QSize(300, 200), inner));
  }
  // Back to a file seen before: shown at once. A file that changed is read again.
  HeldWorker::go.release(2);
  show(file("small.dxf"));
  pane().show_file(file("large.dxf"));
  EXPECT_FALSE(pane().pending());
  EXPECT_EQ(pane().shown().size(), QSize(300, 200));
  EXPECT_EQ(HeldWorker::reads, 2);
  d.write("small.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  show(file("small.dxf"));
  EXPECT_TRUE(pane().shown().isNull());
  EXPECT_EQ(HeldWorker::reads, 3);
}

TEST_F(PreviewPane, PicturesAndKrxPreviewsShowWhileThePreviewIsOn) {
  QImage big(400, 100, QImage::Format_RGB32);
  big.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(big.save(file("wide.png")));
  show(file("wide.png"));
  ASSERT_EQ(pane().shown().size(), QSize(400, 100));
  EXPECT_EQ(pane().picture_rect(), QRect(1, 75, 199, 50));

  const Bytes krx = krx_header(30, 20);
  d.write("plan.KRX", std::string(krx.begin(), krx.end()));
  show(file("plan.KRX"));
  EXPECT_EQ(pane().shown().size(), QSize(30, 20));
  EXPECT_EQ(pane().picture_rect(), QRect(85, 90, 30, 20));
  pane().set_preview_on(false);
  EXPECT_TRUE(pane().shown().isNull());
  pane().set_preview_on(true);

  // Damaged or foreign files give an empty pane.
  d.write("broken.png", "\x89PNG\r\n\x1a\n broken");
  d.write("notes.txt", "text");
  for (const char* name : {"broken.png", "notes.txt", "missing.bmp"}) {
    show(file(name));
    EXPECT_TRUE(pane().shown().isNull()) << name;
  }
  QImage shot(pane().size(), QImage::Format_RGB32);
  pane().render(&shot);  // paints without a picture
}

// Files whose names code page 936 cannot hold (ä ñ ø ß) preview like any other.
TEST_F(PreviewPane, NamesOutsideTheCodePagePreview) {
  const std::string odd = "Plän señor Øre Straße";
  d.write(odd + ".dxf", dxf_with_thumbnail());
  QImage pic(8, 8, QImage::Format_RGB32);
  pic.fill(qRgb(0, 255, 0));
  ASSERT_TRUE(pic.save(file(odd + ".png")));
  const Bytes krx = krx_header(30, 20);
  d.write(odd + ".krx", std::string(krx.begin(), krx.end()));
  for (const char* ext : {".dxf", ".png", ".krx"}) {
    SCOPED_TRACE(ext);
    show(file(odd + ext));
    EXPECT_FALSE(pane().shown().isNull());
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PreviewPane, ShortcutsLeadToTheirTargets) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(file("pic.png")));
  ASSERT_TRUE(QFile::link(file("pic.png"), file("link.png")));
  EXPECT_EQ(vuelix::resolve_shortcut(file("link.png")),
            QFileInfo(file("pic.png")).canonicalFilePath());
  d.write("pic.desktop",
          "[Desktop Entry]\nType=Link\nName=pic\nURL=file://" + d.file("pic.png") + "\n");
  EXPECT_EQ(vuelix::resolve_shortcut(file("pic.desktop")), file("pic.png"));
  // A program entry or a remote link is no shortcut to a file.
  d.write("app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh\n");
  d.write("web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com/a.png\n");
  for (const char* name : {"app.desktop", "web.desktop", "pic.png"})
    EXPECT_EQ(vuelix::resolve_shortcut(file(name)), file(name)) << name;

  vuelix::BXFileDialog dlg(true, true, true);
  dlg.selection_changed(file("pic.desktop"));
  dlg.preview_pane().settle();
  EXPECT_EQ(dlg.preview_pane().file(), file("pic.png"));
  EXPECT_EQ(dlg.preview_pane().shown().size(), QSize(8, 8));
  // With the box off the pane keeps its file.
  dlg.preview_box().setChecked(false);
  EXPECT_FALSE(dlg.preview_on());
  dlg.selection_changed(file("link.png"));
  EXPECT_EQ(dlg.preview_pane().file(), file("pic.png"));
}

TEST(OpenDialog, QtsOwnDialogWithTheDrawingFiltersAndPlaces) {
  dialog_test_app();
  vuelix::BXFileDialog dlg(true, true, true);
  dlg.setNameFilters(vuelix::qt_name_filters(vuelix::open_file_filters()));
  EXPECT_TRUE(dlg.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_TRUE(dlg.isSizeGripEnabled());
  const QStringList filters = dlg.nameFilters();
  ASSERT_EQ(filters.size(), 29);
  EXPECT_TRUE(filters[0].startsWith(QStringLiteral("所有支持格式 (*.dwg *.dxf *.jxm")));
  EXPECT_EQ(filters[3], QStringLiteral("AutoCAD文件格式(*.dwg,*.dxf,*.dwf) (*.dwg *.dxf *.dwf)"));
  EXPECT_EQ(filters.back(), QStringLiteral("All Files (*.*) (*)"));
  EXPECT_EQ(dlg.preview_box().text(), QStringLiteral("&P预览"));
  EXPECT_TRUE(dlg.preview_on());

  vuelix::BXFileDialog save(false, false, false);
  EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(save.preview_box().isHidden());
}

// The places bar: five places with their labels, each enabled where its folder exists and
// jumping there; the Open and Save buttons with their own texts.
TEST(OpenDialog, PlacesBarAndTheOpenAndSaveButtons) {
  dialog_test_app();
  Temp_Dir history;
  vuelix::remember_chosen_folder(QString::fromStdString(history.path()));
  struct Label {
    int command;
    const char* chinese;
    const char* english;
  };
  const Label labels[] = {
      {4097, "历史记录", "History"},   {4098, "我的文档", "My Documents"},
      {4099, "桌面", "Desktop"},       {4100, "收藏夹", "Favorites"},
      {4101, "网络邻居", "Network"},
  };
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  for (bool in_english : {false, true}) {
    SCOPED_TRACE(in_english ? "English" : "Chinese");
    if (in_english) vuelix::use_strings(vuelix::Language::english, &english);
    vuelix::BXFileDialog open(true, true, true);
    vuelix::BXFileDialog save(false, false, false);
    vuelix::CPlacesBar& bar = open.places_bar();
    ASSERT_EQ(bar.count(), 5);
    for (int i = 0; i < bar.count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bar.place(i).command, labels[i].command);
      EXPECT_EQ(bar.button(i).text(),
                QString::fromUtf8(in_english ? labels[i].english : labels[i].chinese));
      EXPECT_EQ(bar.button(i).isEnabled(), QFileInfo(bar.place(i).folder).isDir());
      EXPECT_FALSE(bar.button(i).icon().isNull());
    }
    ASSERT_NE(open.accept_button(), nullptr);
    ASSERT_NE(save.accept_button(), nullptr);
    EXPECT_EQ(open.accept_button()->text(), in_english ? QStringLiteral("&Open") : QStringLiteral("&O打开"));
    EXPECT_EQ(save.accept_button()->text(), in_english ? QStringLiteral("&Save") : QStringLiteral("&S保存"));
    EXPECT_FALSE(open.accept_button()->icon().isNull());
  }
  vuelix::use_strings(vuelix::Language::chinese, nullptr);

  // A jump opens the place's folder, selects its button and empties the name box; a folder
  // that is no place's selects none.
  vuelix::BXFileDialog dlg(true, true, true);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.places_bar().isVisible());
  auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText("typed.dwg");
  QTest::mouseClick(&dlg.places_bar().button(0), Qt::LeftButton);
  EXPECT_EQ(QFileInfo(dlg.directory().absolutePath()).canonicalFilePath(),
            QFileInfo(QString::fromStdString(history.path())).canonicalFilePath());
  EXPECT_EQ(dlg.places_bar().selected(), 0);
  EXPECT_TRUE(name->text().isEmpty());
  Temp_Dir elsewhere;
  dlg.places_bar().select_folder(QString::fromStdString(elsewhere.path()));
  EXPECT_EQ(dlg.places_bar().selected(), -1);
  dlg.places_bar().select_folder(QString::fromStdString(history.path()));
  EXPECT_EQ(dlg.places_bar().selected(), 0);
  vuelix::remember_chosen_folder({});
}

}  // namespace
