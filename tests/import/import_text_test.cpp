// Single-line texts through the files: the alignment of TEXT and ATTDEF entities (their
// alignment point and modes) against where DXF puts each alignment, through our export and
// back, and whole code points (the euro byte, characters beyond U+FFFF) through a DXF save.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "exchange/convert/export_acad.h"
#include "exchange/kit/od_version.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "tests/import/import_test_util.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"

namespace {

using importtest::all;

// Texts "HEH", 5 high, one row per alignment, in a shape-font style (x 0) and a TrueType
// style (x 100); aligned and fit texts run from x to x + 30. Last, a middle-centred ATTDEF.
constexpr const char* kScript = R"(import sys, ezdxf
from ezdxf.enums import TextEntityAlignment as A
doc = ezdxf.new('R2000')
doc.styles.add('SHXS', font='txt.shx')
doc.styles.add('TTFS', font='arial.ttf')
msp = doc.modelspace()
names = sys.argv[2].split(',')
for i, style in enumerate(['SHXS', 'TTFS']):
    for j, name in enumerate(names):
        x, y, a = i * 100.0, j * 20.0, A[name]
        t = msp.add_text('HEH', dxfattribs={'style': style, 'height': 5})
        if a in (A.ALIGNED, A.FIT):
            t.set_placement((x, y), (x + 30, y), align=a)
        else:
            t.set_placement((x, y), align=a)
d = msp.add_attdef('HEH', dxfattribs={'style': 'SHXS', 'height': 5})
d.set_placement((200, 0), align=A.MIDDLE_CENTER)
doc.saveas(sys.argv[1])
)";

// Where the ink of "HEH" stands about its alignment point (x, y): which edge or centre of the
// box lies on it, as DXF defines each mode.
struct Align_Case {
  const char* name;
  int h;  // 0 left edge, 1 centre, 2 right edge, 3 from x to x + 30
  int v;  // 0 baseline (the ink's bottom here), 2 middle, 3 top
};
constexpr Align_Case kCases[] = {
    {"LEFT", 0, 0},          {"CENTER", 1, 0},        {"RIGHT", 2, 0},
    {"TOP_LEFT", 0, 3},      {"TOP_CENTER", 1, 3},    {"TOP_RIGHT", 2, 3},
    {"MIDDLE_LEFT", 0, 2},   {"MIDDLE_CENTER", 1, 2}, {"MIDDLE_RIGHT", 2, 2},
    {"BOTTOM_LEFT", 0, 0},   {"BOTTOM_CENTER", 1, 0}, {"BOTTOM_RIGHT", 2, 0},
    {"MIDDLE", 1, 2},        {"ALIGNED", 3, 0},       {"FIT", 3, 0},
};

class Import_Text : public importtest::Import_Test {
 protected:
  Import_Text() { g_y_dir = true; }
  // Opens `path` into a drawing of its own, hands it to `check` and makes the test's drawing
  // active again.
  template <class F>
  void reopen(const std::string& path, F&& check) {
    GX_Operation back;
    back.create_drawing("back");
    gx_set_active_operation(&back);
    if (open(path)) check(back);
    else ADD_FAILURE() << path << ": " << error;
    gx_set_active_operation(&op);
  }
  std::string file(const std::string& name) {
    return std::string(ZY_TEST_BINARY_DIR) + "/import_text_" + std::to_string(::getpid()) + "_" +
           name;
  }
  // The ink box of a text as laid out now.
  static Zy_Rect ink(GX_Text& t) {
    t.build_draw();
    return std::as_const(t).rect();
  }
  static std::vector<GX_Text*> texts(GX_Operation& o) {
    return all<GX_Text>(o.drawing()->object_list(), gx_id::id_text);
  }
};

TEST_F(Import_Text, AlignedTextsStandWhereTheirModesPutThem) {
  if (!importtest::haveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string script = file("align.py"), dxf = file("align.dxf");
  std::ofstream(script) << kScript;
  std::string names;
  for (const Align_Case& c : kCases) names += std::string(names.empty() ? "" : ",") + c.name;
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dxf + "' " + names).c_str()), 0);
  std::remove(script.c_str());

  auto check = [&](GX_Operation& o, const std::string& pass) {
    std::vector<GX_Text*> t = texts(o);
    const size_t rows = std::size(kCases);
    ASSERT_EQ(t.size(), 2 * rows + 1) << pass;
    for (size_t i = 0; i < 2 * rows; ++i) {
      const Align_Case& c = kCases[i % rows];
      const double x = i < rows ? 0.0 : 100.0, y = double(i % rows) * 20.0;
      const Zy_Rect r = ink(*t[i]);
      const double left = r.lt().x, right = r.rb().x, top = r.lt().y, bottom = r.rb().y;
      SCOPED_TRACE(pass + (i < rows ? " shape font " : " TrueType ") + c.name);
      const double tol = 0.25;
      switch (c.h) {
        case 0:
          // On the baseline the pen starts at x: the ink after the glyph's side bearing.
          EXPECT_NEAR(left, c.v == 0 ? x + 0.35 : x, c.v == 0 ? 0.4 : tol);
          break;
        case 1: EXPECT_NEAR((left + right) / 2, x, tol); break;
        case 2: EXPECT_NEAR(right, x, tol); break;
        default:
          EXPECT_NEAR(left, x, tol);
          EXPECT_NEAR(right, x + 30, tol);
      }
      switch (c.v) {
        case 0: EXPECT_NEAR(bottom, y, tol); break;
        case 2: EXPECT_NEAR((top + bottom) / 2, y, tol); break;
        default: EXPECT_NEAR(top, y, tol);
      }
      if (std::string(c.name) == "FIT") {
        // Fit keeps the height; aligned scales it with the width.
        const Zy_Rect plain = ink(*t[i - 14]);
        EXPECT_NEAR(top - bottom, plain.lt().y - plain.rb().y, tol);
        const Zy_Rect aligned = ink(*t[i - 1]);
        EXPECT_NEAR((aligned.lt().y - aligned.rb().y) / (top - bottom),
                    30 / (plain.rb().x - plain.lt().x), 0.05);
      }
    }
    const Zy_Rect d = ink(*t.back());
    EXPECT_NEAR((d.lt().x + d.rb().x) / 2, 200, 0.25) << pass;
    EXPECT_NEAR((d.lt().y + d.rb().y) / 2, 0, 0.25) << pass;
  };
  // Read, converted to DWG, and saved by us as DXF and DWG: each has the same alignments.
  const std::string dwg = file("align.dwg");
  ASSERT_GE(zydwg::convert_acad_file(dxf.c_str(), dwg.c_str(), OdDb::kDwg, OdDb::vAC23), 0);
  reopen(dwg, [&](GX_Operation& o) { check(o, "converted to dwg"); });
  reopen(dxf, [&](GX_Operation& o) {
    check(o, "dxf");
    for (int type : {int(OdDb::kDxf), int(OdDb::kDwg)}) {
      const std::string saved = file(type == OdDb::kDwg ? "saved.dwg" : "saved.dxf");
      ASSERT_TRUE(zydwg::export_acad_file(saved.c_str(), type, 0, OdDb::vAC23, &o));
      reopen(saved, [&](GX_Operation& again) {
        check(again, type == OdDb::kDwg ? "saved as dwg" : "saved as dxf");
      });
      gx_set_active_operation(&o);
      std::remove(saved.c_str());
    }
  });
  std::remove(dwg.c_str());
  std::remove(dxf.c_str());
}

// A text the kernel centres reopens centred on the same point from our own files.
TEST_F(Import_Text, CentredTextsReopenCentred) {
  const int32_t flags[] = {2, 16384, 0x40, 0x200, 0x2000};
  for (size_t i = 0; i < std::size(flags); ++i) {
    auto* t = new GX_Text(Zy_Pt(10, 20.0 * double(i)), GX_String("HEH"));
    t->text_style().height(5);
    t->text_style().ali_flag(flags[i]);
    drawing().add_object(t);
  }
  for (int type : {int(OdDb::kDxf), int(OdDb::kDwg)}) {
    const std::string saved = file(type == OdDb::kDwg ? "centred.dwg" : "centred.dxf");
    ASSERT_TRUE(zydwg::export_acad_file(saved.c_str(), type, 0, OdDb::vAC23, &op));
    reopen(saved, [&](GX_Operation& back) {
      std::vector<GX_Text*> t = texts(back);
      ASSERT_EQ(t.size(), std::size(flags));
      for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i]->text_style().ali_flag(), flags[i]) << type << " " << i;
        EXPECT_NEAR(t[i]->base_pos().x, 10, 1e-9);
        EXPECT_NEAR(t[i]->base_pos().y, 20.0 * double(i), 1e-9);
      }
    });
    std::remove(saved.c_str());
  }
}

// A DXF save writes a character beyond U+FFFF as the escapes of its UTF-16 halves in a
// code-page file, and the euro sign byte as the euro sign (UTF-8 from 2007 on); both read
// back equal, here and in ezdxf.
TEST_F(Import_Text, WholeCharactersThroughADxfSave) {
  const std::string held = "A\x80" "B\\U+0001F600C";
  auto* text = new GX_Text(Zy_Pt(0, 0), GX_String(held.c_str()));
  drawing().add_object(text);
  for (int version : {int(OdDb::vAC23), int(OdDb::vAC27)}) {
    const std::string saved = file("chars_" + std::to_string(version) + ".dxf");
    ASSERT_TRUE(zydwg::export_acad_file(saved.c_str(), OdDb::kDxf, 0, version, &op));
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A UTF-8 file holds both characters themselves; a code-page file escapes what its
    // page lacks, four digits an escape.
    const std::string written = version == OdDb::vAC27
                                    ? std::string("A\xE2\x82\xAC" "B\xF0\x9F\x98\x80" "C")
                                    : std::string("\\U+D83D\\U+DE00C");
    EXPECT_NE(bytes.find(written), std::string::npos) << version;
    const std::string script = file("read_text.py");
    std::ofstream(script) << "import sys\nfrom ezdxf import recover\n"
                             "doc, auditor = recover.readfile(sys.argv[1])\n"
                             "t = doc.modelspace().query('TEXT')[0].dxf.text\n"
                             "t = t[t.rfind('B'):].encode('utf-16', 'surrogatepass')\n"
                             "sys.exit(0 if t.decode('utf-16') == 'B\\U0001F600C' else 1)\n";
    // (ezdxf reads the euro byte of code page 936 as no character; the test looks past it.)
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + saved).c_str()), 0) << version;
    reopen(saved, [&](GX_Operation& back) {
      std::vector<GX_Text*> t = texts(back);
      ASSERT_EQ(t.size(), 1u);
      EXPECT_EQ(t[0]->string().to_cp936(), held) << version;
    });
    std::remove(saved.c_str());
  }
}

}  // namespace
