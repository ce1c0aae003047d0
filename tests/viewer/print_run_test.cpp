// Print runs: the progress window and its cancel button, the automation members' job fields,
// the printer choice, printing a file by name, the preview window, and the settings profile.

#include <filesystem>

#include <QAction>
#include <QTest>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include "platform/codec.h"
#include "platform/profile.h"
#include "tests/viewer/print_fixture.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_members.h"
#include "viewer/print/print_preview.h"
#include "viewer/print/print_progress.h"

using namespace vuelix;
using namespace print_test;

namespace {

Print_Progress* progress_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<Print_Progress*>(w); p && p->isVisible()) return p;
  return nullptr;
}

struct Run : Print_Fixture {
  // Six pages at 1:1 on A4 (2 columns, 3 rows), printed to a PDF file named by the settings.
  void SetUp() override {
    Print_Fixture::SetUp();
    if (IsSkipped()) return;
    print_settings().printer_name = "PDF:" + pdf("run.pdf");
    print_settings().fit_to_page = false;
    print_settings().print_scale_text = "1:1";
    square(0, 0, 300);
    line(0, 800, 1, 800);
  }
};

}  // namespace

TEST_F(Run, ProgressCountsThePagesAndCancelStopsTheRun) {
  std::vector<std::string> percents;
  bool active_inside = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Print_Progress* p = progress_window(); p && !p->percent_text().isEmpty()) {
      percents.push_back(p->percent_text().toStdString());
      active_inside = print_run_active();
    }
  });
  watch.start(0);
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("run.pdf")), 6);
  EXPECT_EQ(percents, (std::vector<std::string>{"16 %", "33 %", "50 %", "66 %", "83 %", "100 %"}));
  EXPECT_TRUE(active_inside);
  EXPECT_FALSE(print_run_active());
  EXPECT_EQ(progress_window(), nullptr);

  // Cancel after the second page: the document is dropped, not left half written.
  std::filesystem::remove(pdf("run.pdf"));
  int pages_seen = 0;
  QObject::disconnect(&watch, nullptr, nullptr, nullptr);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    Print_Progress* p = progress_window();
    if (p && ++pages_seen == 2) p->findChild<QPushButton*>()->click();
  });
  EXPECT_EQ(print_file(job, &op), Print_Result::cancelled);
  EXPECT_EQ(pages_seen, 2);
  EXPECT_FALSE(std::filesystem::exists(pdf("run.pdf")));
  EXPECT_FALSE(job.running());
  // A later run is not stopped by the old cancel.
  watch.stop();
  EXPECT_EQ(print_direct(job, &op), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("run.pdf")), 6);
}

TEST_F(Run, EachMemberSetsTheFieldsItsRunNeeds) {
  // A preview of a window leaves nothing behind for the direct print.
  ASSERT_EQ(print_preview(job, &op, true, Zy_Pt(0, 300, 0), Zy_Pt(100, 200, 0)),
            Print_Result::printed);
  EXPECT_TRUE(job.window_range);
  EXPECT_FALSE(job.preview_mode);
  job.preview()->end_preview();  // no run while it shows
  job.all_pages = false;
  job.first_page = job.last_page = 2;
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_FALSE(job.window_range);
  EXPECT_EQ(pdf_pages(pdf("run.pdf")), 6);
  job.preview_mode = true;
  print_screen(job);
  EXPECT_FALSE(job.preview_mode);
  set_print_image_mark(job, "mark.png", 7.5, 6);
  EXPECT_EQ(job.stamp_path, "mark.png");
  EXPECT_EQ(job.stamp_height, 7.5);
  EXPECT_EQ(job.stamp_position, 6);
}

TEST_F(Run, SetPrintPageReachesTheNextRun) {
  set_print_page("1:2", 0, "H &p", 1, 1, "F", 2, 0, "W");
  const Print_Settings& s = print_settings();
  EXPECT_FALSE(s.fit_to_page);
  EXPECT_EQ(s.print_scale_text, "1:2");
  EXPECT_TRUE(s.header_enabled);
  EXPECT_EQ(s.header_pos, 1);
  EXPECT_FALSE(s.foot_enabled);
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_EQ(job.layout().columns * job.layout().rows, pdf_pages(pdf("run.pdf")));
  EXPECT_EQ(job.scale_text, "1:2");
  EXPECT_EQ(job.watermark_text, "W");
  set_print_page("auto", 1, "", 0, 0, "", 0, 0, "");
  EXPECT_TRUE(print_settings().fit_to_page);
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("run.pdf")), 1);
}

// Points the default printer at a PDF file for a scope.
class Default_Printer {
 public:
  explicit Default_Printer(const std::string& pdf_file) {
    if (const char* old = std::getenv("ZY_DEFAULT_PRINTER")) saved_ = old, had_ = true;
    setenv("ZY_DEFAULT_PRINTER", ("PDF:" + pdf_file).c_str(), 1);
  }
  ~Default_Printer() {
    if (had_) setenv("ZY_DEFAULT_PRINTER", saved_.c_str(), 1);
    else unsetenv("ZY_DEFAULT_PRINTER");
  }
  Default_Printer(const Default_Printer&) = delete;
  Default_Printer& operator=(const Default_Printer&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(Run, SetCurPrinterChoosesAnInstalledPrinterWithPaperAndOrientation) {
  const Print_Settings before = print_settings();
  EXPECT_FALSE(set_cur_printer(job, "", 8, 2));
  EXPECT_FALSE(set_cur_printer(job, "no such queue here", 8, 2));
  EXPECT_EQ(print_settings().printer_name, before.printer_name);
  EXPECT_EQ(print_settings().paper_size, before.paper_size);
  // A remembered printer that has gone prints on the default printer, without a message.
  {
    const Default_Printer fallback(pdf("default.pdf"));
    print_settings().printer_name = "no such queue here";
    EXPECT_EQ(print_file(job, &op), Print_Result::printed);
    EXPECT_EQ(pdf_pages(pdf("default.pdf")), 6);
    EXPECT_TRUE(env.box_texts().empty());
  }
  print_settings() = before;
  // A file printer is the job's own: the settings, which every control shares, keep theirs.
  ASSERT_TRUE(set_cur_printer(job, "PDF:" + pdf("a3.pdf"), 8, 2));  // A3 landscape
  EXPECT_EQ(print_settings().printer_name, before.printer_name);
  print_settings().fit_to_page = true;
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_EQ(pdf_info(pdf("a3.pdf"), "Page size"), "1191 x 842 pts (A3)");
  CPrintJob other;
  std::filesystem::remove(pdf("run.pdf"));
  ASSERT_EQ(print_file(other, &op), Print_Result::printed);
  EXPECT_TRUE(std::filesystem::exists(pdf("run.pdf")));
}

// A print into a file writes only a file named ".pdf" that is absent or a PDF already.
TEST_F(Run, FilePrinterWritesOnlyPdfFiles) {
  const std::string not_pdf = env.dir().write("notes.pdf", "keep me");
  const std::string dot_file = env.dir().write(".profile", "keep me too");
  std::filesystem::create_directory(pdf("folder.pdf"));
  // A link to a PDF is refused, not followed to the file it names.
  const std::string target = env.dir().write("target.pdf", "%PDF-1.4 keep");
  std::filesystem::create_symlink(target, pdf("link.pdf"));
  print_settings().fit_to_page = true;
  struct Case {
    std::string file;
    Print_Result result;
  } cases[] = {
      {pdf("fresh.pdf"), Print_Result::printed},
      {pdf("fresh.pdf"), Print_Result::printed},  // now a PDF of ours: replaced
      {pdf("UPPER.PDF"), Print_Result::printed},
      {not_pdf, Print_Result::bad_file},
      {dot_file, Print_Result::bad_file},
      {pdf("plan.dwg"), Print_Result::bad_file},
      {pdf("folder.pdf"), Print_Result::bad_file},
      {pdf("link.pdf"), Print_Result::bad_file},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_cur_printer(job, "PDF:" + c.file, 9, 1));
    EXPECT_EQ(print_direct(job, &op), c.result) << c.file;
    if (c.result == Print_Result::printed) {
      EXPECT_EQ(pdf_pages(c.file), 1) << c.file;
    }
  }
  EXPECT_EQ(print_test::run("cat '" + not_pdf + "'"), "keep me");
  EXPECT_EQ(print_test::run("cat '" + dot_file + "'"), "keep me too");
  EXPECT_FALSE(std::filesystem::exists(pdf("plan.dwg")));
  EXPECT_EQ(print_test::run("cat '" + target + "'"), "%PDF-1.4 keep");
  EXPECT_EQ(env.box_texts().size(), 5u);
}

TEST_F(Run, PrintFileWithNameReportsAMissingFileAndRestoresTheActiveOperation) {
  EXPECT_FALSE(print_file_with_name(env.dir().file("nowhere.dwg"), "1:100"));
  EXPECT_EQ(env.box_texts(),
            std::vector<std::string>{zy::utf8_to_cp936("此文件不存在，无法进行打印操作！")});
  EXPECT_EQ(g_active_operation, &op);
  // Any other existing file is the empty drawing: nothing to print, and op is active again.
  EXPECT_FALSE(print_file_with_name(env.dir().write("plan.krx", "x"), "1:100"));
  EXPECT_EQ(g_active_operation, &op);
}

TEST_F(Run, PreviewShowsThePagesAndItsPrintButtonPrints) {
  int prints = 0;
  job.on_print_command([&] { ++prints; });
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  CViewMyPreview* preview = job.preview_window();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pages(), 6);
  EXPECT_EQ(preview->current_page(), 1);
  EXPECT_EQ(preview->window()->windowTitle(), QStringLiteral("Kadrel打印预览"));
  EXPECT_FALSE(preview->action(58115)->isEnabled());  // previous, on page 1
  preview->next_page();
  EXPECT_EQ(preview->current_page(), 2);
  EXPECT_TRUE(preview->action(58115)->isEnabled());
  preview->zoom_in();
  preview->zoom_in();
  EXPECT_FALSE(preview->action(58117)->isEnabled());
  preview->zoom_out();
  EXPECT_TRUE(preview->action(58117)->isEnabled());
  preview->action(58116)->trigger();
  EXPECT_EQ(prints, 1);
  EXPECT_FALSE(preview->window()->isVisible());
  // A layout that cannot be made opens no preview.
  write_print_margins(Print_Margins{20, 20, 0, 0});
  EXPECT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::no_printable_area);
  EXPECT_EQ(env.box_texts(), std::vector<std::string>{zy::utf8_to_cp936(
                                 "页边距过大，页面上没有可打印的区域。")});
}

// In an English window the preview's caption keeps the application title apart from its own.
TEST_F(Run, PreviewCaptionInEnglish) {
  Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  use_strings(Language::english, &english);
  const auto chinese_again = qScopeGuard([] { use_strings(Language::chinese, nullptr); });
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  ASSERT_NE(job.preview_window(), nullptr);
  EXPECT_EQ(job.preview_window()->window()->windowTitle(), QStringLiteral("Kadrel Print Preview"));
  job.preview_window()->window()->close();
}

// A run of a job whose preview shows is refused: the preview's page turns would lay the run's
// pages out again. Once the preview is closed the job prints as before.
TEST_F(Run, NoRunWhileThePreviewOfTheJobShows) {
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  CViewMyPreview* preview = job.preview_window();
  ASSERT_NE(preview, nullptr);
  preview->next_page();
  EXPECT_EQ(print_file(job, &op), Print_Result::busy);
  EXPECT_EQ(print_direct(job, &op), Print_Result::busy);
  EXPECT_EQ(job.PrintView(&op), Print_Result::busy);
  EXPECT_FALSE(std::filesystem::exists(pdf("run.pdf")));
  EXPECT_EQ(preview->current_page(), 2);
  EXPECT_EQ(preview->pages(), 6);
  preview->window()->close();
  ASSERT_EQ(job.preview_window(), nullptr);
  EXPECT_EQ(print_file(job, &op), Print_Result::printed);
  EXPECT_EQ(pdf_pages(pdf("run.pdf")), 6);
}

// The preview draws the pages on show as they come into view, not the whole layout first.
TEST_F(Run, PreviewDrawsOnlyThePagesShown) {
  square(0, 0, 6000);  // at 1:1 on A4 some thousand pages
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  CViewMyPreview* preview = job.preview_window();
  ASSERT_NE(preview, nullptr);
  EXPECT_GT(preview->pages(), 500);
  EXPECT_EQ(preview->pages_drawn(), 1);
  preview->next_page();
  EXPECT_EQ(preview->current_page(), 2);
  EXPECT_EQ(preview->pages_drawn(), 2);
  preview->action(CViewMyPreview::cmd_two_pages)->trigger();  // pages 2 and 3
  EXPECT_TRUE(preview->two_pages());
  EXPECT_EQ(preview->pages_drawn(), 4);
  preview->zoom_in();
  EXPECT_EQ(preview->pages_drawn(), 6);
  // Each page is laid out afresh: a layout that shrank meanwhile keeps the page in range.
  job.scale_text = "auto";
  preview->next_page();
  EXPECT_EQ(preview->pages(), 1);
  EXPECT_EQ(preview->current_page(), 1);
}

// A fitted preview fills the printable area across or down and sits in its middle; where no
// orientation was chosen the paper turns with the drawing.
TEST_F(Print_Fixture, PreviewFitsCentresAndTurnsThePage) {
  square(0, 0, 100);
  line(0, 0, 400, 0);  // 400 across, 100 up
  write_print_margins(Print_Margins{1, 1, 1, 1});
  const double cm = CViewMyPreview::kDpi / 2.54;
  struct Case {
    bool chosen;  // portrait chosen in the settings
    bool centre;
    bool landscape;
  } const cases[] = {{false, true, true}, {true, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chosen << c.centre);
    print_settings().orientation_chosen = c.chosen;
    print_settings().center_on_page = c.centre;
    ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
    ASSERT_NE(job.preview_window(), nullptr);
    const QImage page = job.preview_window()->shown_page().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(page.width() > page.height(), c.landscape);
    const QRect box = ink_box(page);
    ASSERT_FALSE(box.isNull());
    EXPECT_NEAR(box.left(), cm, 2);
    EXPECT_NEAR(page.width() - 1 - box.right(), cm, 2);
    if (c.centre) EXPECT_NEAR(box.center().y(), page.height() / 2.0, 2);
    else EXPECT_NEAR(box.top(), cm, 2);
  }
}

// The preview takes the main window's place while it shows and gives it back when it is
// closed or prints.
TEST_F(Print_Fixture, PreviewTakesOverTheMainWindowAndGivesItBack) {
  square(0, 0, 100);
  QWidget main;
  main.show();
  job.set_main_window([&] { return &main; });
  int prints = 0;
  job.on_print_command([&] {
    ++prints;
    EXPECT_TRUE(main.isVisible());
  });
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  ASSERT_NE(job.preview(), nullptr);
  EXPECT_EQ(job.preview()->main_window(), &main);
  QPointer<QWidget> frame = job.preview()->frame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_FALSE(main.isVisible());
  frame->close();
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(job.preview_window(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(frame);  // destroyed

  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  EXPECT_FALSE(main.isVisible());
  job.preview_window()->action(CViewMyPreview::cmd_print)->trigger();
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(job.preview_window(), nullptr);

  // Its own close button, and Escape, give the main window back too.
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  QAction* close = job.preview_window()->action(CViewMyPreview::cmd_close);
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->text().isEmpty());
  close->trigger();
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(job.preview_window(), nullptr);
  ASSERT_EQ(print_preview(job, &op, false, {}, {}), Print_Result::printed);
  frame = job.preview()->frame();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame.data(), Qt::Key_Escape);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(job.preview_window(), nullptr);
  EXPECT_EQ(prints, 1);
  job.set_main_window({});
}

// With no printer installed a print asks the print dialog, which always offers a PDF file:
// the file gets the drawing fitted on one page, and the progress line names it.
TEST_F(Print_Fixture, WithoutAPrinterThePrintDialogWritesAPdfFile) {
  if (HDC any = CreateDCA(nullptr, nullptr, nullptr, nullptr)) {
    DeleteDC(any);
    GTEST_SKIP() << "a default printer is installed";
  }
  square(0, 0, 100);
  line(0, 0, 400, 0);  // 400 across, 100 up: fitted by its width on portrait A4
  std::optional<std::string> answer = "PDF:" + pdf("chosen.pdf");
  int asked = 0;
  set_print_dialog([&](const Printer_Choice& c) {
    ++asked;
    EXPECT_EQ(c.paper_size, 9);
    return answer;
  });
  const auto restore = qScopeGuard([] { set_print_dialog({}); });
  QString line_1027;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Print_Progress* p = progress_window()) line_1027 = p->printing_text();
  });
  watch.start(0);
  ASSERT_EQ(job.PrintView(&op), Print_Result::printed);
  watch.stop();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(line_1027.toStdString(),
            std::string("Printing ") + get_app_title() + " on PDF on " + pdf("chosen.pdf") + "  ..");
  ASSERT_EQ(pdf_pages(pdf("chosen.pdf")), 1);
  const QImage page = raster("chosen.pdf", 1, 50);
  const QRect box = ink_box(page);
  ASSERT_FALSE(box.isNull());
  const int left = box.left(), right = page.width() - 1 - box.right();
  EXPECT_NEAR(left, right, 2);                    // centred across
  EXPECT_GT(box.width(), page.width() * 8 / 10);  // and fills the printable width
  EXPECT_NEAR(box.center().y(), page.height() / 2, 2);
  EXPECT_TRUE(env.box_texts().empty());

  // Cancelling the dialog prints nothing and says nothing; a file the rules refuse, or no
  // dialog to show, is reported.
  struct Case {
    std::optional<std::string> answer;
    Print_Result result;
  } cases[] = {{std::string(), Print_Result::cancelled},
               {"PDF:" + env.dir().write("notes.txt", "keep"), Print_Result::bad_file},
               {std::nullopt, Print_Result::no_printer}};
  for (const Case& c : cases) {
    answer = c.answer;
    EXPECT_EQ(job.PrintView(&op), c.result);
  }
  EXPECT_EQ(env.box_texts(),
            (std::vector<std::string>{load_text(res::print_bad_file), load_text(res::print_no_printer)}));
  EXPECT_EQ(print_test::run("cat '" + env.dir().file("notes.txt") + "'"), "keep");
}

TEST(PrintSettings, ProfileDefaultsAndPageSetupWriteBack) {
  Viewer_Env env;
  Print_Settings s;
  load_print_settings(s);
  EXPECT_TRUE(s.fit_to_page);
  EXPECT_TRUE(s.center_on_page);
  EXPECT_EQ(s.header_text, "&f");
  EXPECT_EQ(s.foot_text, "Page &p of &P");
  EXPECT_FALSE(s.header_enabled || s.foot_enabled);
  EXPECT_EQ(s.print_scale_text, "1:1");
  EXPECT_EQ(s.paper_size, 9);
  EXPECT_EQ(s.paper_orientation, 1);
  s.header_pos = 2;
  s.foot_pos = 0;
  s.fit_to_page = false;
  s.center_on_page = false;
  s.print_scale_text = "1:250";
  save_page_setup(s);
  EXPECT_EQ(zy::profile_value(kProfileFile, "DUZAROVIDO", "PRINTSCALE").value_or(""), "100.0000");
  EXPECT_EQ(zy::profile_value(kProfileFile, "DUZAROVIDO", "HEADERPOS").value_or(""), "2");
  EXPECT_EQ(zy::profile_value(kProfileFile, "DUZAROVIDO", "TOCENTERPAGE").value_or(""), "0");
  Print_Settings back;
  load_print_settings(back);
  EXPECT_EQ(back.print_scale_text, "1:250");
  EXPECT_FALSE(back.fit_to_page);
  EXPECT_EQ(back.header_pos, 2);
  // Margins: missing keys give the caller's default; written ones come back.
  EXPECT_EQ(read_print_margins(10).top, 10);
  write_print_margins(Print_Margins{1, 2, 3, 4, 0});
  const Print_Margins m = read_print_margins(10);
  EXPECT_EQ(m.top + m.bottom * 10 + m.left * 100 + m.right * 1000, 4321);
}
