// DWF through the plug-in's exports: a kernel drawing saved as DWF and opened again, the kind
// table, and what the exports do with files they cannot write or read.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "exchange/convert/dwf_output.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "platform/ui_service.h"

namespace {

// Drives the plug-in's DWF export, import and PDF conversion with two in-memory operations,
// `source` and `target`. A test fills `source` through add(), exports it into a temporary folder
// of its own process, and may then call open(), which makes `target` the active operation for the
// length of the import and switches back. Results are judged by the entities collected from the
// target drawing and by the messages gathered in `ui`. The active operation is state outside the
// fixture, so the constructor sets it once both drawings exist and the destructor clears it before
// they go away.
class Dwf_Convert : public ::testing::Test {
 protected:
  Dwf_Convert() {
    // gtest builds a new fixture for every test, so this runs repeatedly in one process.
    gx_kernel_start();
    source.create_drawing("source");
    target.create_drawing("target");
    gx_set_active_operation(&source);
    // The process id keeps parallel runs out of each other's folder. The trailing slash is needed
    // because the tests append file names directly.
    dir = ::testing::TempDir() + "dwf_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
  }
  ~Dwf_Convert() override {
    // The active pointer refers to the member `source`, which is destroyed once this body ends.
    gx_set_active_operation(nullptr);
    // With an error code remove_all reports a failure instead of throwing, and a throw from a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // The drawing is handed the raw pointer; the caller keeps using it but does not delete it.
  template <class T>
  T* add(T* e) {
    source.drawing()->add_object(e);
    e->build_draw();
    return e;
  }
  // Follows the object list from its head, so results come in list order. The cast is unchecked: T
  // has to be the class that belongs to `id`.
  template <class T>
  static std::vector<T*> all(GX_Drawing& d, gx_id::GX_ID id) {
    std::vector<T*> out;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      if (o->object_id() == id) out.push_back(static_cast<T*>(o));
    return out;
  }
  // Opens `path` into the target drawing.
  bool open(const std::string& path) {
    // The import takes a path and no operation, so the drawing it fills is chosen by what is
    // active here.
    gx_set_active_operation(&target);
    const bool ok = zydwg::import_dwf_file(path.c_str());
    gx_set_active_operation(&source);
    return ok;
  }

  // Entries add up over a test, so a later count includes the earlier messages.
  zy::UiRecorder ui;
  GX_Operation source, target;
  std::string dir;
};

TEST_F(Dwf_Convert, TheKindTextChoosesFormAndVersionExactly) {
  struct Case {
    const char* kind;
    int format, version;
  };
  // The letter gives the form (A 2, B 1, C 0) and the digit the version (4 is 42, 5 is 55, 6 is
  // 600). Text outside the accepted set, such as "a5", "C6", empty or null, falls back as a whole
  // to form 2 and version 600, so "C6" does not keep the form 0 of its letter.
  for (Case c : {Case{"A4", 2, 42}, Case{"B4", 1, 42}, Case{"C4", 0, 42}, Case{"A5", 2, 55},
                 Case{"B5", 1, 55}, Case{"C5", 0, 55}, Case{"B6", 1, 600}, Case{"a5", 2, 600},
                 Case{"", 2, 600}, Case{nullptr, 2, 600}, Case{"C6", 2, 600}}) {
    const zydwg::Dwf_Kind k = zydwg::dwf_kind(c.kind);
    EXPECT_EQ(k.format, c.format) << (c.kind ? c.kind : "null");
    EXPECT_EQ(k.version, c.version) << (c.kind ? c.kind : "null");
  }
}

TEST_F(Dwf_Convert, ADrawingSavedAsDwfOpensWithTheSameGeometry) {
  auto* walls = new GX_Layer(GX_String("Walls"));
  walls->color(0x0000FF);
  walls->visibility(true);
  source.drawing()->layer_list().add_tail(walls);
  auto* line = add(new GX_Line(Zy_Pt(-20, 5), Zy_Pt(140, 75.5)));
  line->general().layer(walls);
  add(new GX_Circle(Zy_Pt(60, 30), 12.25));
  // The arc runs from 0.5 to 2.0 radians, which is the sweep of 1.5 checked after reading.
  add(new GX_Arc(Zy_Pt(0, 0), 8, 0.5, 2.0));
  const int before = source.drawing()->max_system_id();

  // The three known kinds cover each form and each version once, and "other" takes the fallback.
  // All write to the same path, so from the second pass on an existing file is replaced.
  for (const char* kind : {"A5", "C4", "B6", "other"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir + "plan.dwf";
    ASSERT_TRUE(zydwg::export_dwf(path.c_str(), kind, &source));
    // A new drawing for each kind, or entities of the previous pass would spoil the counts of one.
    target.create_drawing("target");
    // The file's header values are not taken over.
    target.system_setting().set_long_val(35, 4);
    target.system_setting().set_short_val(11, 1);
    ASSERT_TRUE(open(path));
    EXPECT_EQ(target.system_setting().get_long_val(35), 4);
    EXPECT_EQ(target.system_setting().get_short_val(11), 1);
    EXPECT_TRUE(ui.entries().empty());
    GX_Drawing& d = *target.drawing();

    auto lines = all<GX_Line>(d, gx_id::id_line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0]->start().x, -20, 1e-5);
    EXPECT_NEAR(lines[0]->start().y, 5, 1e-5);
    EXPECT_NEAR(lines[0]->end().x, 140, 1e-5);
    EXPECT_NEAR(lines[0]->end().y, 75.5, 1e-5);
    ASSERT_NE(d.find_layer("Walls"), nullptr);
    // Compares pointers: the line must refer to the very layer in the target's list, not to
    // another of the same name.
    EXPECT_EQ(lines[0]->general().layer(), d.find_layer("Walls"));

    auto circles = all<GX_Circle>(d, gx_id::id_circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0]->center().x, 60, 1e-5);
    EXPECT_NEAR(circles[0]->radius(), 12.25, 1e-5);

    auto arcs = all<GX_Arc>(d, gx_id::id_arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->radius(), 8, 1e-5);
    EXPECT_NEAR(arcs[0]->get_arc_ang(), 1.5, 1e-3);
  }
  // Saving changes nothing in the drawing that was saved.
  EXPECT_EQ(source.drawing()->max_system_id(), before);
}

TEST_F(Dwf_Convert, ATargetThatCannotBeWrittenIsRefusedWithAMessage) {
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  EXPECT_FALSE(zydwg::export_dwf(dir.c_str(), "A5", &source));  // a folder
  ASSERT_EQ(ui.entries().size(), 1u);
  // The refused save must leave the folder standing.
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_FALSE(zydwg::export_dwf((dir + "missing/x.dwf").c_str(), "A5", &source));
  EXPECT_FALSE(std::filesystem::exists(dir + "missing"));
  EXPECT_FALSE(zydwg::export_dwf(nullptr, "A5", &source));
  EXPECT_FALSE(zydwg::export_dwf((dir + "x.dwf").c_str(), "A5", nullptr));
}

TEST_F(Dwf_Convert, AFileThatIsNotDwfShowsTheKitsTextAndAddsNothing) {
  const std::string path = dir + "not.dwf";
  std::ofstream(path) << "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
  // A line already present makes "adds nothing" visible as an unchanged count of one.
  target.drawing()->add_object(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  EXPECT_TRUE(open(path));  // a kit error is reported, not failed
  ASSERT_EQ(ui.entries().size(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("Unknown file type"), std::string::npos);
  EXPECT_EQ(all<GX_Line>(*target.drawing(), gx_id::id_line).size(), 1u);

  // A missing file counts as a reported error too: true is returned and a second message appears,
  // while a null path gives false.
  EXPECT_TRUE(open(dir + "absent.dwf"));
  EXPECT_EQ(ui.entries().size(), 2u);
  EXPECT_FALSE(zydwg::import_dwf_file(nullptr));
}

TEST_F(Dwf_Convert, DwfBecomesAPdfPageOfTheGivenPaper) {
  // Printing needs the host's application object.
  static int argc = 1;
  // Qt keeps using argc and argv for as long as the application object lives, so they are static.
  static char name[] = "dwf_tests";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process; this one is left alive for the rest of the run.
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 10)));
  const std::string dwf = dir + "in.dwf", pdf = dir + "out.pdf";
  ASSERT_TRUE(zydwg::export_dwf(dwf.c_str(), "B6", &source));
  const size_t before = source.drawing()->object_list().count();
  // The paper's height comes before its width.
  ASSERT_TRUE(zydwg::convert_dwf_to_pdf(dwf.c_str(), pdf.c_str(), 297, 420));
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  // The page size is checked just where pdfinfo is installed; the header check above needs no
  // tool.
  if (std::system("command -v pdfinfo > /dev/null") == 0) {
    const std::string info = dir + "info.txt";
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "'").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(info).rdbuf();
    const std::string t = text.str();
    const size_t at = t.find("Page size:");
    ASSERT_NE(at, std::string::npos);
    double w = 0, h = 0;
    std::sscanf(t.c_str() + at, "Page size: %lf x %lf", &w, &h);
    // PDF sizes are in points, 72 to the inch: 420 mm is about 1190.6 wide and 297 mm about 841.9
    // high.
    EXPECT_NEAR(w, 420 * 72 / 25.4, 1.0);
    EXPECT_NEAR(h, 297 * 72 / 25.4, 1.0);
  }
  // The open drawing is left as it was; a missing source writes nothing.
  EXPECT_EQ(source.drawing()->object_list().count(), before);
  const std::string other = dir + "other.pdf";
  EXPECT_FALSE(zydwg::convert_dwf_to_pdf((dir + "absent.dwf").c_str(), other.c_str(), 0, 0));
  EXPECT_FALSE(std::filesystem::exists(other));
  // This covers the failed conversion as well: it returns false without showing a message, unlike
  // the import of a missing file.
  EXPECT_TRUE(ui.entries().empty());
}

}  // namespace
