// The open path: local files by their own letter case, addresses over a loopback server
// (drawings, 404s, slow and oversized bodies, redirects), the drawing kept on any failure, and
// the file members with hostile arguments.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_operation.h"
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/codec.h"
#include "platform/com/variant.h"
#include "tests/platform/scoped_env.h"
#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_settings.h"
#include "viewer/view/open_path.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

using zy::com::Variant;
namespace fs = std::filesystem;

namespace {

// The system's python3, whose modules the package lists install.
const char* python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// A python3 server of a folder on 127.0.0.1 at a free port (HTTP, or FTP with pyftpdlib).
class Loopback_Server {
 public:
  explicit Loopback_Server(const std::string& root, const char* script_name = "loopback_http.py") {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const std::string script =
          std::string(ZY_TEST_SOURCE_DIR) + "/tests/viewer/data/" + script_name;
      execlp(python(), python(), script.c_str(), root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    if (f && std::fscanf(f, "%d", &port_) != 1) port_ = 0;
    if (f) std::fclose(f);
  }
  ~Loopback_Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

int downloads_left(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("vuelix-", 0) == 0) ++n;
  return n;
}

struct Open_Test : ::testing::Test {
  void SetUp() override {
    fs::create_directories(tmp);
    fs::create_directories(served);
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    // A drawing of lines saved natively under a name with capitals.
    add_grid(*view, 100, 10);
    ASSERT_EQ(ctrl.SaveFile(served + "/Plan.KRX"), 1);
    full_count = view->operation().drawing()->get_objs_count();
    start_small();
  }
  // A new drawing of one selected line.
  void start_small() {
    ctrl.CloseFile();
    view->operation().add_entity_to_selection(add_line(*view, Zy_Pt(0, 0), Zy_Pt(5, 5)), false);
    small_count = view->operation().drawing()->get_objs_count();
    small_layers = view->operation().drawing()->layer_list().count();
  }
  void TearDown() override { vuelix::download_rules() = vuelix::Download_Rules(); }
  // The drawing, its layers and the selection are what SetUp left.
  void expect_unchanged() {
    EXPECT_EQ(view->operation().drawing()->get_objs_count(), small_count);
    EXPECT_EQ(view->operation().drawing()->layer_list().count(), small_layers);
    EXPECT_EQ(view->operation().selection().count(), 1);
  }
  Viewer_Env env;
  std::string tmp = env.dir().file("tmp");
  std::string served = env.dir().file("served");
  ScopedEnv tmpdir{"TMPDIR", tmp.c_str()};
  CVuelixCtrl ctrl;
  std::unique_ptr<CVuelixView> view;
  int32_t full_count = 0, small_count = 0, small_layers = 0;
};

TEST(OpenPathText, ExtensionsTypesAndFtpAddresses) {
  const std::pair<const char*, const char*> ext[] = {
      {"a.KRX", "krx"}, {"dir.x/file", ""}, {"http://h/A.DWG?x=1.png#f.jpg", "dwg"},
      {"HTTPS://h/p/Plan.Dxf#frag", "dxf"}, {"http://h/a.b/c?q=.krx", ""}, {"", ""},
      {"c:\\d.x\\f.Png", "png"}};
  for (const auto& [in, want] : ext) EXPECT_EQ(vuelix::path_extension(in), want) << in;
  EXPECT_EQ(vuelix::trim_right("a.krx \t\r\n"), "a.krx");
  for (const char* bad : {"", "../x", "a/b", "123456789", "k r", "\xd6\xd0"})
    EXPECT_FALSE(vuelix::is_plain_file_type(bad)) << bad;
  EXPECT_TRUE(vuelix::is_plain_file_type("Krx1"));
  EXPECT_EQ(vuelix::ftp_address("h.example", 0, "dir/a b.dwg"),
            "ftp://h.example:21/dir/a%20b.dwg");
  for (const auto& [host, port] : std::vector<std::pair<std::string, long>>{
           {"", 21}, {"a@b", 21}, {"a/b", 21}, {"a:1", 21}, {"h", -1}, {"h", 70000}})
    EXPECT_EQ(vuelix::ftp_address(host, port, "x.dwg"), "") << host << port;
}

// Each problem but none has a text of its own, which names the file.
TEST(OpenPathText, EveryProblemHasItsOwnText) {
  using vuelix::Open_Problem;
  EXPECT_EQ(vuelix::open_problem_text(Open_Problem::none), 0u);
  std::vector<UINT> seen;
  for (Open_Problem p : {Open_Problem::missing, Open_Problem::folder, Open_Problem::unreadable,
                         Open_Problem::empty, Open_Problem::not_drawing,
                         Open_Problem::old_version, Open_Problem::damaged}) {
    const UINT id = vuelix::open_problem_text(p);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << int(p);
    seen.push_back(id);
    EXPECT_TRUE(vuelix::load_qtext(id).contains(QLatin1String("%1"))) << int(p);
  }
}

TEST_F(Open_Test, LocalPathsKeepTheirCaseAndFailuresKeepTheDrawing) {
  // The user's zoom and pan stay too.
  ctrl.ScaleView(3, 40, 30);
  ctrl.PanView(0, 0, 7, 3);
  const auto shown = [&] { return Zy_Pt(5, 5, 0) * view->renderer()->drawing_to_screen(); };
  const Zy_Pt before = shown();
  const auto expect_same_view = [&] {
    EXPECT_NEAR(shown().x, before.x, 1e-6);
    EXPECT_NEAR(shown().y, before.y, 1e-6);
  };
  EXPECT_FALSE(view->open_file(served + "/plan.krx"));  // no such file in this case
  expect_unchanged();
  std::ofstream(served + "/short.krx") << "x";
  EXPECT_FALSE(view->open_file(served + "/short.krx"));
  std::ofstream(served + "/junk.krx") << "not a drawing at all";
  EXPECT_FALSE(view->open_file(served + "/junk.krx"));
  expect_same_view();
  std::ofstream(served + "/junk.weird") << "neither an image";
  EXPECT_FALSE(view->open_file(served + "/junk.weird"));
  expect_unchanged();
  expect_same_view();
  EXPECT_TRUE(view->open_file(served + "/Plan.KRX  "));
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
  EXPECT_EQ(ctrl.GetCurrentFileName(0), served + "/Plan.KRX");
}

// Names that code page 936 cannot hold (ä ñ ø ß) open from the open dialog's choice, which
// is the file system's own UTF-8 path; the drawing is named after the file, and the link the
// readers went through is gone afterwards.
TEST_F(Open_Test, NamesOutsideTheCodePageOpenFromTheDialog) {
  env.install_real_dwg_plugin();
  struct Chooser : CVuelixView::Host {
    std::string choose_file() override { return chosen; }
    std::string chosen;
  } host;
  view->set_host(&host);
  const std::string stem = served + "/Plän señor Øre Straße";
  fs::copy_file(served + "/Plan.KRX", stem + ".krx");
  std::ofstream(stem + ".dxf") << "0\nSECTION\n2\nENTITIES\n"
                                  "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n9\n21\n3\n31\n0\n"
                                  "0\nENDSEC\n0\nEOF\n";
  struct Case {
    std::string file;
    int32_t objects;  // what the drawing holds once open (-1: the saved drawing's count)
  };
  const Case cases[] = {{stem + ".krx", -1}, {stem + ".dxf", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    start_small();
    // As code page 936 has it, the name is another file's: it fails and says so.
    env.boxes().clear();
    EXPECT_FALSE(view->open_file(zy::utf8_to_cp936(c.file)));
    expect_unchanged();
    ASSERT_EQ(env.boxes().count(), 1u);
    EXPECT_EQ(env.boxes().entries()[0].text,
              zy::utf8_to_cp936("打开失败，找不到此文件：") + zy::utf8_to_cp936(c.file));
    host.chosen = c.file;
    ASSERT_TRUE(view->open_with_dialog());
    GX_Drawing* d = view->operation().drawing();
    if (c.objects < 0) EXPECT_EQ(d->get_objs_count(), full_count);
    else EXPECT_EQ(d->object_list().count(), c.objects);
    EXPECT_EQ(view->current_file(), zy::utf8_to_cp936(c.file));
    EXPECT_EQ(downloads_left(tmp), 0);
  }
  // The DXF's drawing is named after the file, not after the link it was read through.
  EXPECT_EQ(std::string(view->operation().drawing()->filename().ascii()),
            zy::utf8_to_cp936(stem + ".dxf"));
  view->set_host(nullptr);
  // Such names stand in the previous/next history too, and open again from it.
  vuelix::history_clear();
  ASSERT_TRUE(view->open_native_file(stem + ".krx"));
  ASSERT_TRUE(view->open_native_file(stem + ".dxf"));
  view->on_command(vuelix::cmd::prev_drawing);
  EXPECT_EQ(view->current_file(), zy::utf8_to_cp936(stem + ".krx"));
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
  vuelix::history_clear();
}

TEST_F(Open_Test, AddressesDownloadIntoPrivateFilesThatGo) {
  Loopback_Server server(served);
  ASSERT_NE(server.port(), 0);
  vuelix::download_rules().total_timeout_s = 2;
  vuelix::download_rules().max_bytes = 1 << 20;
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {server.url("missing.krx"), false},
      {server.url("slow.krx"), false},
      {server.url("big.krx"), false},
      {server.url("redirect-away/Plan.KRX"), false},
      {"http://127.0.0.1:1/Plan.KRX", false},
      {server.url("Plan.KRX?version=2#top"), true},
      {server.url("redirect-same/Plan.KRX"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ctrl.OpenFile(c.url);
    EXPECT_EQ(downloads_left(tmp), 0);
    if (c.opens) {
      EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
      EXPECT_EQ(ctrl.GetCurrentFileName(0), c.url);
    } else {
      expect_unchanged();
    }
  }
  EXPECT_EQ(env.box_texts().size(), 5u);
}

TEST_F(Open_Test, FtpOpensWithTheRightPasswordOnly) {
  if (std::system((std::string(python()) + " -c 'import pyftpdlib' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-pyftpdlib is not installed";
  Loopback_Server server(served, "loopback_ftp.py");
  ASSERT_NE(server.port(), 0);
  vuelix::download_rules().total_timeout_s = 5;
  EXPECT_EQ(ctrl.OpenFtpFile("127.0.0.1", "page", "wrong", server.port(), "Plan.KRX", ""), 0);
  expect_unchanged();
  EXPECT_EQ(ctrl.OpenFtpFile("127.0.0.1", "page", "secret", server.port(), "missing.krx", ""), 0);
  expect_unchanged();
  EXPECT_EQ(ctrl.OpenFtpFile("127.0.0.1", "page", "secret", server.port(), "Plan.KRX", ""), 0);
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
  EXPECT_EQ(ctrl.GetCurrentFileName(0), "Plan.KRX");
  EXPECT_EQ(downloads_left(tmp), 0);
}

// The outside readers: each plug-in absent, present but failing half way, and working; the
// readers that add keep the current drawing, the others replace it.
TEST_F(Open_Test, OutsideReadersByExtension) {
  struct Case {
    const char* file;
    const char* plugin;
    const char* logged;  // the export the stand-in logs
    bool adds;
  };
  const Case cases[] = {
      {"a.DWF", "zydwg2008.so", "import_dwf_file", true},
      {"a.mif", "zymif.so", "import_mif", true},
      {"a.dgn", "zydgn.so", "api_read_dgn_fun", false},
      {"a.plt", "zyhpgl.so", "import_plt", false},
      {"a.Hp", "zyhpgl.so", "import_plt", false},
      {"a.hpgl", "zyhpgl.so", "import_plt", false},
      {"a.prt", "zyhpgl.so", "import_plt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    start_small();
    const std::string ext = std::string(c.file).substr(1);
    const std::string good = served + "/" + c.file, bad = served + "/fail" + ext;
    std::ofstream(good) << "stand-in data";
    std::ofstream(bad) << "stand-in data";
    fs::remove(env.dir().file(std::string("plugins/") + c.plugin));

    EXPECT_FALSE(view->open_file(good));
    ASSERT_EQ(env.box_texts().size(), 1u);
    EXPECT_EQ(env.box_texts()[0].rfind("Not find", 0), 0u) << env.box_texts()[0];
    env.boxes().clear();
    expect_unchanged();

    env.install_plugin("full", c.plugin);
    EXPECT_FALSE(view->open_file(bad));  // the reader added a layer and a line, then gave up
    expect_unchanged();
    EXPECT_EQ(env.boxes().count(), 1u);  // it is damaged or incomplete
    env.boxes().clear();
    EXPECT_EQ(view->operation().drawing()->find_layer("stand-in"), nullptr);
    EXPECT_TRUE(view->open_file(good));
    const auto calls = env.plugin_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].rfind(std::string(c.logged) + " " + good, 0), 0u) << calls[1];
    // The reader's line and layer, beside the small drawing or in a drawing of their own.
    EXPECT_EQ(view->operation().drawing()->get_objs_count(), c.adds ? small_count + 2 : 2);
    EXPECT_NE(view->operation().drawing()->find_layer("stand-in"), nullptr);
    EXPECT_EQ(view->operation().selection().count(), c.adds ? 1 : 0);
    EXPECT_EQ(ctrl.GetCurrentFileName(0), good);
    EXPECT_EQ(env.boxes().count(), 0u);
  }
}

// The DXF reader builds what it adds, so the open does not build again; texts it leaves with
// the file's box get their display from the open.
TEST_F(Open_Test, DxfOpensDrawnWhetherTextsKeepTheFilesBox) {
  env.install_real_dwg_plugin();
  const std::string dxf = served + "/t.dxf";
  std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n9\n21\n3\n31\n0\n"
                        "0\nTEXT\n8\n0\n10\n1\n20\n1\n30\n0\n40\n2\n1\nAB\n"
                        "0\nENDSEC\n0\nEOF\n";
  for (const uint16_t keep : {uint16_t(0), uint16_t(1)}) {
    SCOPED_TRACE(keep);
    view->operation().system_setting().set_bool_val(gx_setting::flag_text_rect_from_file, keep);
    ASSERT_TRUE(view->open_file(dxf));
    GX_Object_List& model = view->operation().drawing()->object_list();
    ASSERT_EQ(model.count(), 2);
    // The extents and the area index are ready for the first frame.
    const Zy_Rect& e = view->operation().drawing()->max_rect();
    EXPECT_LE(std::min(e.lt().x, e.rb().x), 0.0);
    EXPECT_GE(std::max(e.lt().x, e.rb().x), 9.0);
    GX_Area_Index* index = GX_Area_Index::of(model);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->size(), 2u);
    std::vector<GX_Drawable*> all;
    index->query(e.lt().x, e.lt().y, e.rb().x, e.rb().y, all);
    EXPECT_EQ(all.size(), 2u);
    for (GX_Object* o = model.get_head(); o; o = o->next()) {
      HDC dc = zy_create_recording_dc(200, 200);
      Zy_Qdc surface;
      ASSERT_TRUE(surface.resize(16, 16));
      Zy_Tran zoom = scale_transf(10.0);
      static_cast<GX_Drawable*>(o)->draw(dc, surface, zoom);
      EXPECT_FALSE(zy_recording_log(dc).empty()) << int(o->object_id());
      DeleteDC(dc);
    }
  }
}

// A DWF file the exchange plug-in wrote opens into the current drawing.
TEST_F(Open_Test, DwfAddsThroughTheExchangePlugin) {
  env.install_real_dwg_plugin();
  CVuelixView maker(100, 100);
  add_grid(maker, 100, 10);
  const std::string dwf = served + "/Grid.dwf";
  using Export_Dwf_Fn = bool (*)(const char*, const char*, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, GX_Operation*);
  void* module = dlopen(env.dir().file("plugins/zydwg2008.so").c_str(), RTLD_NOW);
  ASSERT_NE(module, nullptr);
  auto export_dwf = reinterpret_cast<Export_Dwf_Fn>(dlsym(module, "export_dwf"));
  ASSERT_NE(export_dwf, nullptr);
  ASSERT_TRUE(export_dwf(dwf.c_str(), "B6", 0, 0, 0, 0, 0, &maker.operation()));
  dlclose(module);
  EXPECT_TRUE(view->open_file(dwf));
  EXPECT_GT(view->operation().drawing()->get_objs_count(), small_count);
  EXPECT_EQ(view->operation().selection().count(), 1);
  EXPECT_EQ(env.boxes().count(), 0u) << env.box_texts()[0];
}

// What the DWF reader cut or mended reaches the window as the import's note, after the open.
TEST_F(Open_Test, DwfReadersNoteIsShown) {
  env.install_real_dwg_plugin();
  const std::string dwf = served + "/cut.dwf";
  std::ofstream(dwf, std::ios::binary) << "(DWF V00.55)L 0,0 100,100\n";
  EXPECT_TRUE(view->open_file(dwf));
  ASSERT_EQ(env.boxes().count(), 1u);
  const auto entries = env.boxes().entries();
  const auto& box = entries[0];
  EXPECT_EQ(box.flags & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  EXPECT_NE(box.text.find("the stream ends without its trailer"), std::string::npos) << box.text;
}

TEST_F(Open_Test, ImportMifAddsToThisControlsDrawing) {
  const std::string mif = served + "/roads.mif", bad = served + "/fail.mif";
  std::ofstream(mif) << "stand-in data";
  std::ofstream(bad) << "stand-in data";
  EXPECT_EQ(ctrl.ImportMif(mif, 0), 0);
  EXPECT_EQ(env.box_texts(), std::vector<std::string>{"Not find zymif.dll"});
  env.boxes().clear();
  EXPECT_EQ(ctrl.ImportMif("", 0), 0);
  EXPECT_EQ(env.boxes().count(), 0u);
  env.install_plugin("full", "zymif.so");
  EXPECT_EQ(ctrl.ImportMif(bad, 3), 0);
  expect_unchanged();
  // Another control made active last does not receive the objects.
  CVuelixView other(50, 50);
  gx_set_active_operation(&other.operation());
  EXPECT_EQ(ctrl.ImportMif(mif, -1), 0);
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), small_count + 2);  // line and layer
  EXPECT_EQ(other.operation().drawing()->get_objs_count(), 0);
  EXPECT_EQ(env.plugin_calls().size(), 2u);
}

// A DWF open and a MIF import both add to the view's drawing on the worker: the window turns
// meanwhile, and a resize then leaves the drawing's extents to the reader (the scroll bars
// wait for the read's end); a Cancel takes back what the import added.
TEST_F(Open_Test, ReadersThatAddRunApartAndResizesLeaveTheirDrawingAlone) {
  dialog_test_app();
  env.install_plugin("full", "zydwg2008.so");
  env.install_plugin("full", "zymif.so");
  for (const char* name : {"slow.dwf", "slow.mif"}) std::ofstream(served + "/" + name) << "data";
  const struct {
    const char* name;
    std::function<bool()> read;
  } cases[] = {
      {"dwf open", [&] { return view->open_file(served + "/slow.dwf"); }},
      {"mif import", [&] { return ctrl.ImportMif(served + "/slow.mif", 0) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_small();
    view->resize(320, 240);
    int reading = 0, bars_moved = 0;
    double units = 0.0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!view->reading()) return;
      if (reading++ == 0) units = view->hscroll().units;
      view->resize(reading % 2 ? 640 : 320, 240);
      bars_moved += view->hscroll().units != units;
    });
    timer.start(5);
    EXPECT_TRUE(c.read());
    timer.stop();
    EXPECT_GT(reading, 0) << "read on the window thread";
    EXPECT_EQ(bars_moved, 0);
    EXPECT_EQ(view->operation().drawing()->get_objs_count(), small_count + 2);  // line and layer
    EXPECT_EQ(view->operation().selection().count(), 1);
  }
  // A Cancel during the import leaves the drawing as it was.
  start_small();
  QTimer::singleShot(50, [&] { view->cancel_read(); });
  EXPECT_EQ(ctrl.ImportMif(served + "/slow.mif", 0), 0);
  expect_unchanged();
}

TEST_F(Open_Test, BytesRoundTripThroughPrivateFiles) {
  ctrl.OpenFile(served + "/Plan.KRX");
  const std::string page_path = env.dir().file("page.krx");
  Variant bytes = ctrl.GetFileBytes(page_path);  // names the format only
  EXPECT_FALSE(fs::exists(page_path));
  ASSERT_EQ(bytes.vt(), zy::com::VT_ARRAY | zy::com::VT_UI1);
  EXPECT_GT(bytes.bytes().size(), 10u);
  ctrl.CloseFile();
  EXPECT_EQ(ctrl.OpenFileByBytes(bytes, "KRX"), 0);
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
  EXPECT_EQ(downloads_left(tmp), 0);
  for (const char* type : {"", "../../x", "/etc/passwd", "krx/..", "123456789"}) {
    EXPECT_TRUE(ctrl.GetFileBytes(type).is_empty()) << type;
    EXPECT_EQ(ctrl.OpenFileByBytes(bytes, type), 0);
  }
  EXPECT_EQ(downloads_left(tmp), 0);
}

TEST_F(Open_Test, PicturesOfTheDrawingAndTheirBadSizes) {
  ctrl.OpenFile(served + "/Plan.KRX");
  const auto out = [&](const char* name) { return env.dir().file(name); };
  EXPECT_EQ(ctrl.SaveFile(out("a.PNG")), 1);
  EXPECT_TRUE(fs::exists(out("a.PNG")));
  ctrl.ExportImage(out("b.png"), 200, 200, 0, 0);
  EXPECT_TRUE(fs::exists(out("b.png")));
  ctrl.ExportRectImage(out("c.png"), 0, 0, 50, 50, 100, 100, 0, 0);
  EXPECT_TRUE(fs::exists(out("c.png")));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ctrl.ExportRectImage(out("d.png"), nan, 0, 50, 50, 100, 100, 0, 0);
  ctrl.ExportImage(out("e.png"), -5, -5, 0, 0);
  ctrl.ExportImage(out("f.png"), 2000000000, 2000000000, 0, 0);
  for (const char* name : {"d.png", "e.png", "f.png"}) EXPECT_FALSE(fs::exists(out(name))) << name;
}

TEST_F(Open_Test, HostileArgumentsThroughTheAutomationTable) {
  const std::string huge(100000, 'A');
  const Variant s[] = {Variant::from_utf8(""), Variant::from_utf8(huge),
                       Variant::from_utf8("http://"), Variant::from_utf8("ftp://\n/x"),
                       Variant::from_utf8("/dev/zero"), Variant::from_utf8("\xe4\xb8\xad.dwg")};
  const Variant n[] = {Variant(int32_t(-1)), Variant(int32_t(0x7fffffff)),
                       Variant(int32_t(-2147483647 - 1))};
  for (const Variant& a : s) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("OpenFile", {a}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("GetFileBytes", {a}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("OpenFileByBytes", {a, a}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    for (const Variant& p : n) {
      EXPECT_EQ(ctrl.dispatch().call("ImportMif", {a, p}, &r), S_OK);
      EXPECT_EQ(r, Variant(int32_t(0)));
    }
    for (const Variant& p : n) {
      EXPECT_EQ(ctrl.dispatch().call("OpenFtpFile", {a, a, a, p, a, a}, &r), S_OK);
      EXPECT_EQ(r, Variant(int32_t(0)));
    }
  }
  expect_unchanged();
}

}  // namespace

namespace {

// A DXF of one line from (0, 0) to (100, 50) whose active viewport is centred at (cx, cy)
// and `h` drawing units high.
void write_viewport_dxf(const std::string& path, double cx, double cy, double h) {
  std::ofstream(path) << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n70\n1\n"
                         "0\nVPORT\n2\n*ACTIVE\n70\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"
                      << "12\n" << cx << "\n22\n" << cy << "\n40\n" << h << "\n41\n1.5\n"
                      << "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                         "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
                         "0\nENDSEC\n0\nEOF\n";
}

bool has_cjk(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.c_str());
  for (QChar c : s)
    if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) return true;
  return false;
}

}  // namespace

TEST(OpenPathText, SavedViewsAreKeptOnlyWhenTheyShowTheDrawing) {
  struct Case {
    double vx0, vy0, vx1, vy1;
    bool kept;
  } cases[] = {
      {-10, 60, 110, -10, true},       // around it
      {900, 1100, 1100, 900, false},   // elsewhere
      {0, 50, 50, 0, false},           // half of it
      {-1e5, 1e5, 1e5, -1e5, false},   // a speck in the middle
      {0, 50, 100, 0, true},           // exactly
      {0, 50, 100, 2.5, false},        // its bottom edge cut off
      {0, 50, 100, 0.5, false},        // a sliver of its bottom cut off
      {0, 50, 99.5, 0, false},         // a sliver of its right edge cut off
  };
  for (const Case& c : cases)
    EXPECT_EQ(vuelix::view_shows_extents(c.vx0, c.vy0, c.vx1, c.vy1, 0, 50, 100, 0), c.kept)
        << c.vx0 << " " << c.vx1;
  // A drawing of one point inside the view is shown by it, an empty rectangle is not.
  EXPECT_TRUE(vuelix::view_shows_extents(-1, 1, 1, -1, 0, 0, 0.5, 0));
  EXPECT_FALSE(vuelix::view_shows_extents(0, 0, 0, 0, 0, 50, 100, 0));
  bool readable = true;
  EXPECT_EQ(vuelix::dwg_release("AC1009", &readable), "R11/R12");
  EXPECT_FALSE(readable);
  EXPECT_EQ(vuelix::dwg_release("AC1032", &readable), "2018");
  EXPECT_TRUE(readable);
  EXPECT_EQ(vuelix::dwg_release("AC1040", &readable), "AC1040");
  EXPECT_FALSE(readable);
  EXPECT_EQ(vuelix::dwg_release("PK\x03\x04", &readable), "");
}

// A drawing whose saved view misses it opens with its ink centred; one whose view shows it
// opens at that view.
TEST_F(Open_Test, DrawingsWhoseSavedViewMissesThemOpenFitted) {
  env.install_real_dwg_plugin();
  const std::string dxf = served + "/view.dxf";
  struct Case {
    const char* what;
    double cx, cy, h;
    bool fitted;
  } cases[] = {
      {"view elsewhere", 1000, 1000, 10, true},
      {"view far too large", 50, 25, 1e5, true},
      {"view on a corner", 0, 0, 20, true},
      {"view around it", 60, 25, 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_viewport_dxf(dxf, c.cx, c.cy, c.h);
    ASSERT_TRUE(view->open_file(dxf));
    const RECT client = view->renderer()->quick_dc().client_rect();
    const Zy_Tran& to_screen = view->renderer()->drawing_to_screen();
    const Zy_Pt a = Zy_Pt(0, 0, 0) * to_screen, b = Zy_Pt(100, 50, 0) * to_screen;
    // What the scroll bars leave (margins: top, right, bottom, left).
    const int32_t* m = view->operation().rect_dist();
    const double left = client.left + m[3], right = client.right - m[1];
    const double top = client.top + m[0], bottom = client.bottom - m[2];
    if (c.fitted) {
      // Fitted into it, a few pixels inside its edges.
      EXPECT_NEAR((a.x + b.x) / 2, (left + right) / 2, 2.0);
      EXPECT_NEAR((a.y + b.y) / 2, (top + bottom) / 2, 2.0);
      // Nearly the whole width: fitted, not a speck.
      EXPECT_GT(std::fabs(b.x - a.x), 0.8 * (right - left));
      EXPECT_GE(std::min(a.x, b.x), left + 2.0);
      EXPECT_LE(std::max(a.x, b.x), right - 2.0);
      EXPECT_GE(std::min(a.y, b.y), top + 2.0);
      EXPECT_LE(std::max(a.y, b.y), bottom - 2.0);
    } else {
      // The saved view fills it: its centre in the middle.
      const Zy_Pt centre = Zy_Pt(c.cx, c.cy, 0) * to_screen;
      EXPECT_NEAR(centre.x, (left + right) / 2, 2.0);
      EXPECT_NEAR(centre.y, (top + bottom) / 2, 2.0);
    }
  }
}

// What an import left out is said over the drawing it is about: by the time the note comes,
// the drawing is in view and fitted, so the window paints it behind the box.
TEST_F(Open_Test, ImportNotesComeOverTheFittedDrawing) {
  env.install_real_dwg_plugin();
  const std::string dxf = served + "/solid.dxf";
  std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
                        "0\n3DSOLID\n8\n0\n70\n1\n"
                        "0\nENDSEC\n0\nEOF\n";
  struct At_Note : zy::UiService {
    CVuelixView* view = nullptr;
    std::vector<std::string> notes;
    std::vector<Zy_Pt> corner;  // the line's far end on screen when each note came
    int message_box(HWND, std::string_view text, std::string_view, UINT) override {
      notes.emplace_back(text);
      corner.push_back(Zy_Pt(100, 50, 0) * view->renderer()->drawing_to_screen());
      return IDOK;
    }
  } ui;
  ui.view = view.get();
  {
    zy::UiServiceOverride guard(ui);
    ASSERT_TRUE(view->open_file(dxf));
  }
  ASSERT_EQ(ui.notes.size(), 1u);
  EXPECT_NE(ui.notes[0].find("3DSOLID"), std::string::npos) << ui.notes[0];
  const Zy_Pt now = Zy_Pt(100, 50, 0) * view->renderer()->drawing_to_screen();
  EXPECT_NEAR(ui.corner[0].x, now.x, 1e-9);
  EXPECT_NEAR(ui.corner[0].y, now.y, 1e-9);
}

// Every open that fails says why, in plain words and in the user's language; the reader's
// own words go into the details; the drawing stays.
TEST_F(Open_Test, FailedOpensSayWhyAndKeepTheDrawing) {
  env.install_real_dwg_plugin();
  fs::create_directories(served + "/folder.dwg");
  std::ofstream(served + "/empty.dwg");
  std::ofstream(served + "/empty.dxf");
  std::ofstream(served + "/words.dwg") << "hello, this is text";
  std::ofstream(served + "/words.dxf") << "hello\nworld\n";
  std::ofstream(served + "/old.dwg") << "AC1009" << std::string(200, '\x01');
  {
    // A 2007 file cut short cannot be read (its pages carry no header to be found by).
    std::ifstream in(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/Line_2007.dwg",
                     std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 1000u);
    std::ofstream(served + "/cut.dwg", std::ios::binary) << whole.substr(0, whole.size() / 2);
  }
  struct Case {
    const char* file;
    const char* chinese;  // a part of the message
    const char* english;
    bool details;
  } cases[] = {
      {"missing.dwg", "找不到此文件", "not found", false},
      {"folder.dwg", "文件夹", "is a folder", false},
      {"empty.dwg", "空文件", "is an empty file", false},
      {"empty.dxf", "空文件", "is an empty file", false},
      {"words.dwg", "不是图形文件", "is not a drawing", false},
      {"words.dxf", "不是图形文件", "is not a drawing", false},
      {"old.dwg", "R11/R12 版本", "release R11/R12", false},
      {"cut.dwg", "已损坏或不完整", "damaged or incomplete", true},
  };
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  for (const bool in_english : {false, true}) {
    vuelix::use_strings(in_english ? vuelix::Language::english : vuelix::Language::chinese,
                        &english);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (in_english ? " en" : " zh"));
      env.boxes().clear();
      EXPECT_FALSE(view->open_file(served + "/" + c.file));
      expect_unchanged();
      const auto boxes = env.boxes().entries();
      ASSERT_EQ(boxes.size(), 1u);
      const std::string text = zy::cp936_to_utf8(boxes[0].text);
      EXPECT_NE(text.find(in_english ? c.english : c.chinese), std::string::npos) << text;
      EXPECT_NE(text.find(c.file), std::string::npos) << text;
      EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
      // The reader's technical words only after the plain ones.
      const size_t gap = text.find("\n\n");
      EXPECT_EQ(gap != std::string::npos, c.details) << text;
      if (in_english) {
        EXPECT_FALSE(has_cjk(text)) << text;
      }
    }
  }
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
}

// A drawing opened from a DXF of another version than 2000 is saved by name in that version,
// from the file's own records: unchanged, the file comes back as it was.
TEST_F(Open_Test, SavingAnOpenedDxfKeepsItsVersionAndRecords) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3-ezdxf";
  env.install_real_dwg_plugin();
  const std::string src = served + "/r2013.dxf", out = served + "/saved.dxf";
  const std::string make = "/usr/bin/python3 '" + std::string(ZY_TEST_SOURCE_DIR) +
                           "/tests/export/source_save_check.py' make '" + src + "' R2013 >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_TRUE(view->open_file(src));
  ASSERT_EQ(ctrl.SaveFile(out), 1);
  const auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string saved = bytes(out);
  EXPECT_NE(saved.find("AC1027"), std::string::npos);
  EXPECT_TRUE(saved == bytes(src)) << "the unchanged drawing was not written from its file";
}

// Opened files join the history the previous and next drawing commands walk, and the file
// the drawing came from is known until it is closed.
TEST_F(Open_Test, OpenedFilesEnterTheHistory) {
  vuelix::history_clear();
  ASSERT_EQ(ctrl.SaveFile(served + "/a.krx"), 1);
  ASSERT_EQ(ctrl.SaveFile(served + "/b.krx"), 1);
  EXPECT_EQ(view->drawing_file(), "");
  ASSERT_TRUE(view->open_file(served + "/a.krx"));
  EXPECT_EQ(view->drawing_file(), served + "/a.krx");
  EXPECT_FALSE(view->command_enabled(vuelix::cmd::prev_drawing));
  ASSERT_TRUE(view->open_file(served + "/b.krx"));
  EXPECT_EQ(view->drawing_file(), served + "/b.krx");
  EXPECT_TRUE(view->command_enabled(vuelix::cmd::prev_drawing));
  EXPECT_FALSE(view->command_enabled(vuelix::cmd::next_drawing));
  view->on_command(vuelix::cmd::prev_drawing);
  EXPECT_EQ(view->drawing_file(), served + "/a.krx");
  EXPECT_TRUE(view->command_enabled(vuelix::cmd::next_drawing));
  view->on_command(vuelix::cmd::next_drawing);
  EXPECT_EQ(view->drawing_file(), served + "/b.krx");
  // A failed open neither joins nor changes the shown file.
  EXPECT_FALSE(view->open_file(served + "/gone.krx"));
  EXPECT_EQ(vuelix::history_next(served + "/b.krx"), "");
  EXPECT_EQ(view->drawing_file(), served + "/b.krx");
  ctrl.CloseFile();
  EXPECT_EQ(view->drawing_file(), "");
  vuelix::history_clear();
}

// A DWG or DXF drawing is read apart from the window: the window's timers fire while a slow
// read runs, and a failed read leaves the drawing, its selection and its view as they were.
TEST_F(Open_Test, TheWindowPaintsWhileADrawingIsRead) {
  dialog_test_app();
  env.install_plugin("full", "zydwg2008.so");
  const std::string header = std::string("AC1032") + std::string(64, '\x01');
  std::ofstream(served + "/slow.dwg", std::ios::binary) << header;
  std::ofstream(served + "/slow_fail.dwg", std::ios::binary) << header;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(10);

  ctrl.ScaleView(3, 40, 30);
  const Zy_Pt before = Zy_Pt(5, 5, 0) * view->renderer()->drawing_to_screen();
  EXPECT_FALSE(view->open_file(served + "/slow_fail.dwg"));
  EXPECT_GT(ticks, 3);
  expect_unchanged();
  const Zy_Pt after = Zy_Pt(5, 5, 0) * view->renderer()->drawing_to_screen();
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_NEAR(after.y, before.y, 1e-6);
  EXPECT_EQ(env.boxes().count(), 1u);  // damaged or incomplete

  ticks = 0;
  ASSERT_TRUE(view->open_file(served + "/slow.dwg"));
  EXPECT_GT(ticks, 3);
  // What the reader made is the view's drawing, and the view's operation is the active one.
  EXPECT_NE(view->operation().drawing()->find_layer("stand-in"), nullptr);
  EXPECT_EQ(view->operation().selection().count(), 0);
  EXPECT_EQ(g_active_operation, &view->operation());
  EXPECT_EQ(view->shown_file(), served + "/slow.dwg");
}

// The boxes a read holds back are its own: a warning the reader gives does not stop its
// failure from being told, and a box other code shows meanwhile is shown at once, as itself,
// without making the drawing read look damaged.
TEST_F(Open_Test, AReadKeepsOnlyItsOwnBoxes) {
  dialog_test_app();
  env.install_plugin("full", "zydwg2008.so");
  const std::string header = std::string("AC1032") + std::string(64, '\x01');
  std::ofstream(served + "/slow_warn_fail.dwg", std::ios::binary) << header;
  std::ofstream(served + "/slow.dwg", std::ios::binary) << header;
  EXPECT_FALSE(view->open_file(served + "/slow_warn_fail.dwg"));
  const std::vector<std::string> told = env.box_texts();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], "a text was cut");
  EXPECT_NE(told[1].find("slow_warn_fail.dwg"), std::string::npos) << told[1];
  expect_unchanged();

  env.boxes().clear();
  size_t seen_during_read = 0;
  QTimer::singleShot(50, [&] {
    MessageBoxA(nullptr, "another control's box", "Kadrel", MB_OK);
    seen_during_read = env.boxes().count();
  });
  ASSERT_TRUE(view->open_file(served + "/slow.dwg"));
  EXPECT_EQ(seen_during_read, 1u);
  EXPECT_EQ(env.box_texts(), std::vector<std::string>{"another control's box"});
  EXPECT_FALSE(view->drawing_incomplete());
}

// A read cancelled part way (the read box's Cancel, Esc) ends at once, says nothing and leaves
// the drawing, its selection and its view as they were: a native file and a DXF through the
// exchange plug-in (its reader and its conversion).
TEST_F(Open_Test, ACancelledReadLeavesTheDrawingAsItWas) {
  dialog_test_app();
  env.install_real_dwg_plugin();
  add_grid(*view, 20000, 1);
  ASSERT_EQ(ctrl.SaveFile(served + "/big.krx"), 1);
  start_small();
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 50000; ++i)
    dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" +
           std::to_string(i) + "\n21\n9\n31\n0\n";
  std::ofstream(served + "/big.dxf") << dxf + "0\nENDSEC\n0\nEOF\n";
  for (const char* name : {"big.krx", "big.dxf"}) {
    env.boxes().clear();
    const std::shared_ptr<GX_Drawing> old = view->operation().shared_drawing();
    bool cancelled = false;
    QTimer::singleShot(30, [&] {
      cancelled = view->reading();
      view->cancel_read();
    });
    EXPECT_FALSE(view->open_file(served + "/" + name)) << name;
    EXPECT_TRUE(cancelled) << name << ": read before the cancel";
    EXPECT_EQ(view->operation().shared_drawing(), old) << name;
    expect_unchanged();
    EXPECT_EQ(env.boxes().count(), 0u) << name;
    EXPECT_FALSE(view->reading());
  }
}

// While a drawing is read on the worker thread, a page's timer keeps firing commands and
// member calls, and another control makes its operation active: every entity, layer and
// block goes into the drawing read, the drawing shown before is untouched, and the calls are
// refused until the read is over.
TEST_F(Open_Test, CallsDuringAReadNeitherDivertNorTouchTheDrawings) {
  dialog_test_app();
  env.install_real_dwg_plugin();
  constexpr int kLines = 20000, kLayers = 8;
  std::string dxf = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (int l = 0; l < kLayers; ++l)
    dxf += "0\nLAYER\n2\nL" + std::to_string(l) + "\n70\n0\n62\n" + std::to_string(l + 1) +
           "\n6\nCONTINUOUS\n";
  dxf += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB1\n70\n0\n"
         "10\n0\n20\n0\n30\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
         "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < kLines; ++i)
    dxf += "0\nLINE\n8\nL" + std::to_string(i % kLayers) + "\n10\n" + std::to_string(i) +
           "\n20\n0\n30\n0\n11\n" + std::to_string(i) + "\n21\n9\n31\n0\n";
  dxf += "0\nENDSEC\n0\nEOF\n";
  std::ofstream(served + "/many.dxf") << dxf;

  const std::shared_ptr<GX_Drawing> old = view->operation().shared_drawing();
  GX_Operation other;
  other.create_drawing("other");
  const int32_t other_layers = other.drawing()->layer_list().count();
  int ticks = 0, refused = 0, ran = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    gx_set_active_operation(&other);
    if (view->on_command(vuelix::cmd::tool_select)) ++ran;
    Variant r;
    for (const char* member : {"GetTool", "ZoomAll"})
      (ctrl.dispatch().call(member, {}, &r) == DISP_E_EXCEPTION ? refused : ran) += 1;
    if (ctrl.dispatch().call("SetTool", {Variant(int32_t(1)), Variant::from_utf8("")}, &r) ==
        DISP_E_EXCEPTION)
      ++refused;
  });
  timer.start(1);
  ASSERT_TRUE(view->open_file(served + "/many.dxf"));
  timer.stop();
  EXPECT_GT(ticks, 3);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(ran, 0);
  GX_Drawing* read = view->operation().drawing();
  ASSERT_NE(read, old.get());
  EXPECT_EQ(read->object_list().count(), kLines);
  for (int l = 0; l < kLayers; ++l)
    EXPECT_NE(read->find_layer(("L" + std::to_string(l)).c_str()), nullptr) << l;
  EXPECT_NE(read->find_block("B1"), nullptr);
  EXPECT_EQ(old->get_objs_count(), small_count);
  EXPECT_EQ(old->layer_list().count(), small_layers);
  EXPECT_EQ(other.drawing()->get_objs_count(), 0);
  EXPECT_EQ(other.drawing()->layer_list().count(), other_layers);
  EXPECT_EQ(g_active_operation, &view->operation());
  // Once the drawing is open, members answer again.
  Variant r;
  EXPECT_EQ(ctrl.dispatch().call("GetTool", {}, &r), S_OK);
}

// A damaged file opens with what could be read, says so in the note a mended drawing gets, and
// the view shows the drawing as incomplete until it is saved under another name or closed.
TEST_F(Open_Test, DamagedFilesOpenWhatCouldBeReadAndSaySo) {
  env.install_real_dwg_plugin();
  ctrl.CloseFile();
  add_grid(*view, 4000, 2);  // entities well beyond the header and its preview
  const int32_t whole_count = view->operation().drawing()->get_objs_count();
  auto bytes_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 200; ++i)
    dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" +
           std::to_string(i) + "\n21\n50\n31\n0\n";
  ASSERT_EQ(ctrl.SaveFile(served + "/whole.krx"), 1);
  ASSERT_EQ(ctrl.SaveFile(served + "/whole.dwg"), 1);
  const std::string krx = bytes_of(served + "/whole.krx");
  std::string dwg = bytes_of(served + "/whole.dwg");
  // Cut before its object map, the DWG keeps the objects it still holds.
  const std::string cut_dwg = dwg.substr(0, dwg.size() * 4 / 5);
  for (size_t i = dwg.size() / 3; i < dwg.size() / 2; ++i) dwg[i] = '\xff';
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"cut.krx", krx.substr(0, krx.size() * 9 / 10)},
      {"cut.dxf", dxf.substr(0, dxf.size() * 3 / 5)},
      {"spoilt.dwg", dwg},
      {"cut.dwg", cut_dwg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(served + "/" + c.file, std::ios::binary) << c.bytes;
    start_small();
    env.boxes().clear();
    ASSERT_TRUE(view->open_file(served + "/" + c.file));
    const int32_t n = view->operation().drawing()->get_objs_count();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, std::string(c.file).find("dxf") != std::string::npos ? 200 : whole_count);
    const auto boxes = env.boxes().entries();
    ASSERT_FALSE(boxes.empty());
    const std::string note = zy::cp936_to_utf8(boxes[0].text);
    EXPECT_NE(note.find("图形文件有损坏，已打开能读出的部分。"), std::string::npos) << note;
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_TRUE(view->drawing_incomplete());
    EXPECT_EQ(view->status().rfind(view->incomplete_mark(), 0), 0u) << view->status();
    // Saved again under its own name it is still the damaged file; under another it is whole.
    ASSERT_EQ(ctrl.SaveFile(view->current_file()), 1);
    EXPECT_TRUE(view->drawing_incomplete());
    ASSERT_EQ(ctrl.SaveFile(served + "/kept.krx"), 1);
    EXPECT_FALSE(view->drawing_incomplete());
  }
  // A whole file opens whole; a close ends the mark as well.
  std::ofstream(served + "/cut.krx", std::ios::binary) << cases[0].bytes;
  ASSERT_TRUE(view->open_file(served + "/cut.krx"));
  EXPECT_TRUE(view->drawing_incomplete());
  ctrl.CloseFile();
  EXPECT_FALSE(view->drawing_incomplete());
  ASSERT_TRUE(view->open_file(served + "/cut.krx"));
  ASSERT_TRUE(view->open_file(served + "/whole.krx"));
  EXPECT_FALSE(view->drawing_incomplete());
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), whole_count);
}

namespace {

// The reading text shows in the view's picture: its pure green near the bottom edge.
bool shows_reading_text(const QImage& img) {
  for (int y = std::max(0, img.height() - 40); y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0x00FF00) return true;
  return false;
}

bool wait_cursor_shows() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

}  // namespace

// Every reader that makes a new drawing runs apart from the window: while it reads, the window
// paints its last picture with the reading text under the wait cursor, timers keep running,
// and the drawing shown stays the old one until the new one is read. The native file is large
// enough to take a visible while; the stand-in readers take theirs when the name says "slow".
TEST_F(Open_Test, ReadersThatMakeANewDrawingRunApartFromTheWindow) {
  dialog_test_app();
  ctrl.CloseFile();
  add_grid(*view, 20000, 1);
  const int32_t big_count = view->operation().drawing()->get_objs_count();
  ASSERT_EQ(ctrl.SaveFile(served + "/big.krx"), 1);
  QImage picture(2000, 2000, QImage::Format_RGB32);
  picture.fill(Qt::white);
  ASSERT_TRUE(picture.save(QString::fromStdString(served + "/slow.png")));
  env.install_plugin("full", "zydgn.so");
  env.install_plugin("full", "zyhpgl.so");
  for (const char* name : {"slow.dgn", "slow.plt"}) std::ofstream(served + "/" + name) << "data";
  const struct {
    const char* file;
    int32_t entities;
  } cases[] = {{"big.krx", big_count}, {"slow.png", 1}, {"slow.dgn", 2}, {"slow.plt", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    start_small();
    const std::shared_ptr<GX_Drawing> old = view->operation().shared_drawing();
    view->image();  // a picture shows, with the reading text laid over it
    int painted = 0, waiting = 0, with_text = 0, old_shown = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!view->reading()) return;
      ++painted;
      waiting += wait_cursor_shows();
      with_text += shows_reading_text(view->image());
      old_shown += view->operation().drawing() == old.get();
    });
    timer.start(1);
    ASSERT_TRUE(view->open_file(served + "/" + c.file));
    timer.stop();
    EXPECT_GT(painted, 0);
    EXPECT_EQ(waiting, painted);
    EXPECT_EQ(with_text, painted);
    EXPECT_EQ(old_shown, painted);
    EXPECT_EQ(view->operation().drawing()->get_objs_count(), c.entities);
    EXPECT_EQ(old->get_objs_count(), small_count);
    EXPECT_EQ(g_active_operation, &view->operation());
    EXPECT_FALSE(wait_cursor_shows());
  }
}

// A download runs apart under a box whose cancel aborts the transfer at once: the server
// would hold the body back for seconds. The drawing stays, nothing is said, nothing is left.
TEST_F(Open_Test, ADownloadsBoxCancelsTheTransfer) {
  dialog_test_app();
  Loopback_Server server(served);
  ASSERT_NE(server.port(), 0);
  int ticks = 0;
  bool cancelled = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!view->reading()) return;
    auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (!box || !wait_cursor_shows() || ++ticks < 10 || cancelled) return;
    cancelled = true;
    box->findChild<QPushButton*>()->click();
  });
  timer.start(5);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(view->open_file(server.url("slow.krx")));
  EXPECT_TRUE(cancelled);
  EXPECT_LT(clock.elapsed(), 4000);
  expect_unchanged();
  EXPECT_EQ(env.boxes().count(), 0u);
  EXPECT_EQ(downloads_left(tmp), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(wait_cursor_shows());
  // Done without a cancel, it opens as before.
  ASSERT_TRUE(view->open_file(server.url("Plan.KRX")));
  EXPECT_EQ(view->operation().drawing()->get_objs_count(), full_count);
  EXPECT_EQ(downloads_left(tmp), 0);
}

namespace {

// Drops the view at the first message box, then answers it.
struct Dropping_Ui : zy::UiService {
  explicit Dropping_Ui(std::function<void()> drop) : drop_(std::move(drop)) {}
  int message_box(HWND, std::string_view, std::string_view, UINT flags) override {
    if (drop_) std::exchange(drop_, {})();
    return zy::message_box_default(flags);
  }
  std::function<void()> drop_;
  zy::UiServiceOverride guard_{*this};
};

}  // namespace

// A host may drop the view while one of its own event loops turns: a read or a download apart,
// a print run between pages, the print dialog, the print settings and layer dialogs, a note
// after an open. Nothing of the view or its print job is touched afterwards (ASan sees it).
TEST_F(Open_Test, AViewDroppedInItsOwnEventLoopIsNotTouchedAfter) {
  dialog_test_app();
  env.install_real_dwg_plugin();
  Loopback_Server server(served);
  ASSERT_NE(server.port(), 0);
  add_grid(*view, 20000, 1);
  ASSERT_EQ(ctrl.SaveFile(served + "/big.krx"), 1);
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 50; ++i)
    dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" +
           std::to_string(i) + "\n21\n50\n31\n0\n";
  std::ofstream(served + "/cut.dxf") << dxf;  // no end: read with losses, and a note
  const vuelix::Print_Settings saved = vuelix::print_settings();
  vuelix::print_settings().fit_to_page = false;
  vuelix::print_settings().print_scale_text = "1:1";
  const std::string pdf = env.dir().file("run.pdf");
  HDC any_printer = CreateDCA(nullptr, nullptr, nullptr, nullptr);
  if (any_printer) DeleteDC(any_printer);
  auto drop = [this] { view.reset(); };
  // Each case starts the loop; the loop's first turn drops the view.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"read apart",
       [&] {
         QTimer::singleShot(0, drop);
         view->open_file(served + "/big.krx");
       }},
      {"download",
       [&] {
         QTimer::singleShot(0, drop);
         view->open_file(server.url("slow.krx"));
       }},
      {"print run",
       [&] {
         // Dropped between the first pages, as the run turns the events after each.
         vuelix::print_settings().printer_name = "PDF:" + pdf;
         int turns = 0;
         QTimer pages;
         QObject::connect(&pages, &QTimer::timeout, [&] {
           if (vuelix::print_run_active() && ++turns == 2) drop();
         });
         pages.start(0);
         view->on_command(vuelix::cmd::file_print);
         EXPECT_EQ(turns, 2);
         vuelix::print_settings().printer_name.clear();
       }},
      {"print dialog",
       [&] {
         if (any_printer) return drop();  // no dialog where a printer is installed
         vuelix::set_print_dialog([&](const vuelix::Printer_Choice&) {
           drop();
           return std::optional<std::string>("PDF:" + pdf);
         });
         view->on_command(vuelix::cmd::file_print);
         vuelix::set_print_dialog({});
       }},
      {"print settings",
       [&] {
         view->set_dialog_runner([&](QDialog&) {
           drop();
           return int(QDialog::Accepted);
         });
         view->print_setup();
       }},
      {"layer dialog",
       [&] {
         view->set_dialog_runner([&](QDialog&) {
           drop();
           return int(QDialog::Accepted);
         });
         view->on_command(vuelix::cmd::layers);
       }},
      {"note after an open",
       [&] {
         Dropping_Ui ui(drop);
         view->open_file(served + "/cut.dxf");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    add_line(*view, Zy_Pt(0, 0), Zy_Pt(300, 0));
    add_line(*view, Zy_Pt(0, 800), Zy_Pt(1, 800));
    c.run();
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(ctrl.view(), nullptr);
    EXPECT_FALSE(vuelix::open_read_active());
    EXPECT_FALSE(vuelix::print_run_active());
    EXPECT_FALSE(wait_cursor_shows());
    EXPECT_EQ(downloads_left(tmp), 0);
  }
  vuelix::print_settings() = saved;
  view = std::make_unique<CVuelixView>(320, 240);
  ctrl.attach(view.get(), nullptr);
}
