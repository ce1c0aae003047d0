// Real drawings edited as a user would (one entity moved, one erased, a line added, a layer
// recoloured, a layout added) and saved: ezdxf finds exactly those edits between the file the
// same save writes of the unedited drawing and the edited one, and every other object, header
// variable and dictionary as it was. An unchanged save in the file's own form and version is
// the file itself, so there the comparison is with the file.

#include <algorithm>
#include <filesystem>
#include <set>

#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_line.h"
#include "tests/export/opened_drawing.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

namespace fs = std::filesystem;
using namespace save_test;

const std::string kCheck = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";
const std::string kDwgRead = "/work/shared/tools/libredwg/dwgread";

// A spread of Debian's LibreCAD parts and sheets, when installed, and DWG fixtures.
std::vector<std::string> drawings() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const char* folder : {"/usr/share/librecad/library", "/usr/share/librecad/library/sheets"}) {
    std::vector<std::string> all;
    if (!fs::is_directory(folder, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().extension() == ".dxf") all.push_back(it->path().string());
    std::sort(all.begin(), all.end());
    const size_t step = std::max<size_t>(1, all.size() / 4);
    for (size_t i = step / 2; i < all.size(); i += step) found.push_back(all[i]);
  }
  // DWG of each version the writers write: lines, a leader, text, images and what the kernel
  // leaves out (a multileader).
  for (const char* version : {"2000", "2004", "2007", "2010", "2013", "2018"})
    found.push_back(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/Leader_" + version + ".dwg");
  return found;
}

class Edit_Sweep : public Opened_Drawing {
 protected:
  uint32_t record_of(const GX_Object* o) { return o ? drawing().source()->entry(o->handle()).record : 0; }
  bool from_file(const GX_Object* o) {
    const uint32_t r = record_of(o);
    return r != 0 && r != GX_Drawing_Source::kNoRecord;
  }
};

TEST_F(Edit_Sweep, EditedRealDrawingsDifferByExactlyTheEdits) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::vector<std::string> found = drawings();
  for (const std::string& src : found) {
    SCOPED_TRACE(src);
    const bool dwg = src.ends_with(".dwg");
    // DXF of its own version; DWG of its own version for a DWG, else 2018. R13 and R14, which
    // the writers do not write, go as 2000.
    struct Save {
      int type, version;
      std::string base, edited;
    };
    std::vector<Save> saves;
    ASSERT_TRUE(open(src));
    ASSERT_NE(drawing().source(), nullptr);
    const int own = std::max<int>(drawing().source()->file().version, OdDb::vAC23);
    saves.push_back({OdDb::kDxf, own, dir.file("base.dxf"), dir.file("edited.dxf")});
    if (fs::exists(kDwgRead))  // read back through the other reader
      saves.push_back({OdDb::kDwg, dwg ? own : OdDb::vAC33, dir.file("base.dwg"), dir.file("edited.dwg")});
    for (const Save& s : saves) ASSERT_TRUE(save(s.base, s.type, s.version)) << notes();

    GX_Object *moved = nullptr, *erased = nullptr;
    for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next()) {
      // A group is no entity: erasing it erases its members.
      if (!from_file(o) || dynamic_cast<GX_Group*>(o)) continue;
      if (dynamic_cast<GX_Line*>(o) && !moved) moved = o;
      erased = o;
    }
    if (!moved)
      for (GX_Object* o = drawing().open_obj_list().get_head(); o && !moved; o = o->next())
        if (from_file(o) && o != erased && !dynamic_cast<GX_Group*>(o)) moved = o;
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(erased, nullptr);
    ASSERT_NE(moved, erased);
    GX_Layer* layer = nullptr;
    for (GX_Object* l = drawing().layer_list().get_head(); l && !layer; l = l->next())
      if (from_file(l)) layer = static_cast<GX_Layer*>(l);
    ASSERT_NE(layer, nullptr);
    const uint32_t moved_record = record_of(moved), erased_record = record_of(erased),
                   layer_record = record_of(layer);

    Zy_Void_List one;
    one.add(moved);
    ASSERT_TRUE(api_gx_translate_list(one, translate_transf(Zy_Vec(7, 5, 0))));
    drawing().remove_object(erased, drawing().open_obj_list());
    drawing().add_object(new GX_Line(Zy_Pt(-100, -100), Zy_Pt(-50, -80)));
    layer->color(layer->color() == 0x0000FF ? 0x00FF00 : 0x0000FF);
    api_gx_create_layout("Edited sheet");

    for (const Save& s : saves) {
      SCOPED_TRACE(s.type == OdDb::kDwg ? "as DWG" : "as DXF");
      ASSERT_TRUE(save(s.edited, s.type, s.version)) << notes();
      EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
      const QJsonObject d = json(run("/usr/bin/python3 '" + kCheck + "' edits '" + s.base + "' '" + s.edited +
                                     "' " + hex(moved_record) + " " + hex(erased_record) + " " +
                                     hex(layer_record) + " '" + kDwgRead + "' '" + src + "' 2>&1"));
      EXPECT_EQ(strings(d["missing"]), std::vector<std::string>{});
      std::vector<std::string> unexpected = strings(d["unexpected"]);
      if (dwg && s.type == OdDb::kDwg) {
        // A 2007 file goes in the 2010 form: its version, the variables that form adds or
        // writes otherwise, and the kinds whose bits differ there (or were not seen the same),
        // which are encoded anew: a table style takes its cell style map in, out of the
        // dictionary that named it.
        if (own == OdDb::vAC27)
          std::erase_if(unexpected, [](const std::string& u) {
            static const std::set<std::string> kForm = {
                "header $ACADVER", "header $ACADMAINTVER", "header $DIMTXTDIRECTION", "header $XCLIPFRAME"};
            static const std::set<std::string> kAnew = {"VISUALSTYLE", "TABLESTYLE", "CELLSTYLEMAP", "MULTILEADER",
                                                        "DIMSTYLE",    "LEADER",     "IMAGE",        "IMAGEDEF"};
            return kForm.count(u) || kAnew.count(u.substr(0, u.find(' '))) ||
                   (u.starts_with("DICTIONARY ") && u.find("_TABLESTYLE_CELLSTYLEMAP'") != std::string::npos);
          });
      }
      EXPECT_EQ(unexpected, std::vector<std::string>{});
      const std::vector<std::string> layouts = strings(d["layouts"]);
      EXPECT_NE(std::find(layouts.begin(), layouts.end(), "Edited sheet"), layouts.end());
    }
  }
}

}  // namespace
