// Real drawings: the DWG samples the kit's tests keep, every DXF librecad-data installs and
// the import fixtures open into a kernel drawing without a failure, each entity built.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/entities/gx_block.h"
#include "platform/ui_service.h"
#include "tests/display/display_test_util.h"
#include "tests/import/import_test_util.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

using namespace importtest;
namespace fs = std::filesystem;

namespace {

// These tests read the import's notes in English.
const bool english_notes = [] {
  zy::set_ui_english(true);
  return true;
}();

std::vector<std::string> files_under(const std::string& dir, const std::string& ext) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ext) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every entity's box and drawing calls, list by list: model space, the layouts, the blocks.
std::vector<std::string> display_of(GX_Drawing& d) {
  std::vector<std::string> out;
  const Zy_Rect& all = d.max_rect();
  const double reach = std::max({1.0, std::fabs(all.lt().x), std::fabs(all.lt().y),
                                 std::fabs(all.rb().x), std::fabs(all.rb().y)});
  Zy_Tran view = scale_transf(1e5 / reach);
  HDC dc = zy_create_recording_dc(1000, 1000);
  Zy_Qdc surface;
  EXPECT_TRUE(surface.resize(16, 16));
  auto list = [&](GX_Object_List& objects) {
    char box[160];
    for (GX_Object* o = objects.get_head(); o; o = o->next()) {
      auto* e = dynamic_cast<GX_Drawable*>(o);
      if (!e) continue;
      const Zy_Rect& r = e->rect();
      std::snprintf(box, sizeof box, "%d box %.12g %.12g %.12g %.12g", int(o->object_id()),
                    r.lt().x, r.lt().y, r.rb().x, r.rb().y);
      out.emplace_back(box);
      e->draw(dc, surface, view);
    }
    for (std::string& call : blanked_log(dc)) out.push_back(std::move(call));
    DeleteDC(dc);
    dc = zy_create_recording_dc(1000, 1000);
  };
  list(d.object_list());
  for (GX_Object* l = d.layout_list().get_head(); l; l = l->next())
    list(static_cast<GX_Layout*>(l)->object_list());
  for (GX_Object* b = d.block_list().get_head(); b; b = b->next())
    list(static_cast<GX_Block*>(b)->object_list());
  DeleteDC(dc);
  return out;
}

// Each file into a drawing of its own. The import builds every entity's display as it files
// it, so the open does not build them again: building them all once more changes nothing.
class Real_Files : public Import_Test {
 protected:
  // `compare` false: blocks that reach themselves grow their boxes at every build.
  bool open_fresh(const std::string& path, bool compare = true) {
    GX_Operation own;
    own.create_drawing("file");
    gx_set_active_operation(&own);
    const bool ok = open(path);
    GX_Drawing& d = *own.drawing();
    entities = d.object_list().count();
    const std::vector<std::string> opened = display_of(d);
    d.build_draw(false);
    for (GX_Object* l = d.layout_list().get_head(); l; l = l->next())
      for (GX_Object* o = static_cast<GX_Layout*>(l)->object_list().get_head(); o; o = o->next())
        if (auto* e = dynamic_cast<GX_Drawable*>(o)) e->build_draw();
    if (compare) {
      EXPECT_EQ(display_of(d), opened) << path;
    }
    gx_set_active_operation(&op);
    return ok;
  }
  int entities = 0;
};

TEST_F(Real_Files, DwgSamplesOpenWithTheirEntities) {
  const auto files =
      files_under(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures", ".dwg");
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    EXPECT_TRUE(open_fresh(f)) << f << ": " << error;
    EXPECT_GT(entities, 0) << f;
  }
  // Sound files: no repair, at most a note of the kinds not shown.
  for (const auto& e : ui.entries()) {
    EXPECT_EQ(e.caption, "Note");
    EXPECT_EQ(e.text.rfind("Left out, as kinds this system does not show: ", 0), 0u) << e.text;
  }
}

TEST_F(Real_Files, EveryKindOpensBuilt) {
  NEED_FIXTURES();
  // Some fixtures are damaged on purpose: what could be read is compared all the same.
  for (const std::string& f : files_under(fixtureDir(), ".dxf"))
    open_fresh(f, fs::path(f).filename() != "cyclic.dxf");
}

TEST_F(Real_Files, EveryLibrecadDxfOpens) {
  const auto files = files_under("/usr/share/librecad", ".dxf");
  if (files.empty()) GTEST_SKIP() << "librecad-data is not installed";
  for (const std::string& f : files) EXPECT_TRUE(open_fresh(f)) << f << ": " << error;
  // Sound files: no repair; notes of kinds not shown and of pictures not found.
  for (const auto& e : ui.entries()) {
    EXPECT_EQ(e.caption, "Note");
    EXPECT_EQ(e.text.find("damaged"), std::string::npos) << e.text;
  }
}

}  // namespace
