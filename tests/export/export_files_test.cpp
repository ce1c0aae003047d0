/*
 * Saves a small drawing as DXF and DWG, to files and to memory, and checks that what was saved
 * reads back the same. The fixture's constructor makes a drawing of three entities; a test may add
 * its own, runs an export or a conversion, then opens the result through read_back and model, or
 * hands it to ezdxf or LibreDWG. Messages from the export gather in ui across calls, so a test
 * that counts them has to clear ui between saves. Failed saves are judged by three things
 * together: the return value, the message and what is left in the temporary folder.
 */
#include <sys/stat.h>

#include <QJsonArray>
#include <cmath>
#include <filesystem>
#include <limits>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/export_preview.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_texts.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_tolerance.h"
#include "zybase/zy_loop.h"
#include "platform/codec.h"
#include "tests/export/export_test_util.h"
#include "tests/kit-dwg/dwg_oracle.h"

namespace {

namespace fs = std::filesystem;

// The line, circle and text made in the constructor come back from model() at indexes 0, 1 and 2,
// and an entity a test adds follows from index 3. The tests rely on this order and on the count of
// 3, so a change to the constructor means changing the expected sizes and indexes below.
class Export_Files : public Export_Test {
 protected:
  Export_Files() {
    GX_Layer* walls = add_layer(zy::utf8_to_cp936("墙").c_str(), 0x0000FF);
    add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 5)))->general().layer(walls);
    add(new GX_Circle(Zy_Pt(3, 3), 2));
    // The kernel keeps characters code page 936 lacks as escapes; files show the character.
    add(new GX_Text(Zy_Pt(1, 1), GX_String((zy::utf8_to_cp936("标注 ") + "\\U+2205" + "10").c_str())))
        ->text_style()
        .height(2.0);
  }
  // Puts known text at the target path first, so that a test can tell a file left alone from one
  // that was replaced.
  std::string old_file(const std::string& name) { return dir.write(name, "old content"); }
  // Takes the whole file as raw bytes, so it serves for a binary DWG as well as for text.
  static std::string content(const std::string& path) {
    return dxftest::toString(dxftest::readFile(path));
  }
  // GoogleTest builds a new fixture for each test, so files of one test are not seen by another
  // and the folder can be counted.
  Temp_Dir dir;
};

TEST_F(Export_Files, EveryDxfVersionAndEncodingReadsBack) {
  // One constant for each of the seven DXF releases that the refusal message further down lists,
  // R12 to R2018.
  const int versions[] = {OdDb::vAC16, OdDb::vAC23, OdDb::vAC25, OdDb::vAC27, OdDb::vAC29,
                          OdDb::vAC31, OdDb::vAC33};
  for (int version : versions) {
    for (int type : {int(OdDb::kDxf), int(OdDb::kDxb)}) {
      SCOPED_TRACE(std::to_string(version) + (type == OdDb::kDxb ? " binary" : " ascii"));
      // Version and type both go into the name, so the ascii and binary files of one version do
      // not overwrite each other.
      const std::string path = dir.file("v" + std::to_string(version) + "_" + std::to_string(type) + ".dxf");
      ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), type, 0, version, &op));
      // R12 has no lineweights: the drawing's switch for showing them is named, and nothing
      // else is.
      if (version == OdDb::vAC16) {
        // An assertion that stops the test, because the next check indexes the first entry.
        ASSERT_EQ(ui.entries().size(), 1u);
        EXPECT_NE(ui.entries()[0].text.find("DXF R12: 1 header variable not kept in this form: LWDISPLAY"),
                  std::string::npos)
            << ui.entries()[0].text;
        // Without this the R12 message would still be there at the end, where the test expects
        // that no other version said anything.
        ui.clear();
      }
      OdDbDatabasePtr db = read_back(path);
      EXPECT_EQ(db->originalFileVersion(), version == OdDb::vAC25 ? OdDb::vAC25 : version);
      std::vector<OdDbEntityPtr> e = model(db.get());
      ASSERT_EQ(e.size(), 3u);
      EXPECT_EQ(e[0]->layer(), u"墙");
      EXPECT_EQ(odCast<OdDbCircle>(e[1])->radius(), 2);
      // The drawing stores \U+2205 directly followed by 10. Four hex digits belong to the escape,
      // so the 10 has to survive as plain text after the sign.
      EXPECT_EQ(odCast<OdDbText>(e[2])->textString(), u"标注 ∅10");
      if (version != OdDb::vAC16) {
        // R12 has no application data chains of this kind on every reader; later ones do.
        EXPECT_TRUE(e[0]->xData(u"KADREL"));
      }
    }
  }
  // The streamed text is evaluated only when the check fails, so indexing the first entry is no
  // problem while the list is empty.
  EXPECT_TRUE(ui.entries().empty()) << ui.entries()[0].text;
}

TEST_F(Export_Files, PeersReadWhatWeWrite) {
  DXF_REQUIRE_EZDXF();
  // Every family the export writes, so that the audit sees blocks, dimension blocks, styles,
  // image definitions and extended data together.
  auto* block = new GX_Block(Zy_Pt(0, 0), GX_String("*X3"), GX_String(""));
  block->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  drawing().block_list().add_tail(block);
  auto* ins = add(new GX_Insert(Zy_Pt(5, 5), 0.0, 1.0, 1.0, 1.0));
  ins->block(block);
  // The attribute is handed over to the insert by moving the pointer, so att must not be used
  // after the push.
  auto att = std::make_unique<GX_Text>(Zy_Pt(5, 5), GX_String("v"));
  att->set_tag("TAG");
  ins->attribute_list().push_back(std::move(att));
  auto* d = add(new GX_Dimension());
  d->dim_pt2(Zy_Pt(0, 0));
  d->dim_pt3(Zy_Pt(10, 0));
  d->definition_pt(Zy_Pt(10, 5));
  d->text_mid(Zy_Pt(5, 5));
  // Set by hand to agree with the points: from x 0 to x 10 is 10.
  d->measurement(10);
  d->dim_style().real_val(gx_dim::DIMTXT, 2.5);
  d->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
  d->dim_style().real_val(gx_dim::DIMASZ, 1.0);
  auto* h = add(new GX_Hatch());
  h->get_hatchtype()->name("ANSI31");
  h->get_hatchtype()->patterntype(1);
  h->get_hatchtype()->add_define_string("45,0,0,0,3.175");
  h->get_hatchtype()->savedwg_scale(1.0);
  auto* loop = new Zy_Loop();
  for (Zy_Pt p : {Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(4, 4)}) loop->add(p);
  // Three points give two edges; closing the loop adds the third, from (4,4) back to (0,0), so the
  // hatch has an area to fill.
  loop->closed(true);
  h->loop_list().add(loop);
  const Zy_Pt lp[2] = {Zy_Pt(0, 0), Zy_Pt(3, 3)};
  add(new GX_Leader(2, lp));
  add(new GX_Tolerance(Zy_Pt(1, 1), "{\\Fgdt;j}%%v0.1"))->set_height(2.5);
  add(new GX_Mtext(Zy_Pt(30, 30), "two\\Plines"))->set_base_ht(2.5);
  add(new GX_Arc_Text(Zy_Pt(0, 0), 0.0, 3.0, 10.0, "Standard", "arc"))->height(2.0);
  auto* image = add(new GX_Image());
  image->set_filename("plan.png");
  image->center(Zy_Pt(20, 20));
  image->width(8);
  image->height(6);
  for (int type : {int(OdDb::kDxf), int(OdDb::kDxb)}) {
    const std::string path = dir.file(type == OdDb::kDxf ? "a.dxf" : "b.dxf");
    ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), type, 0, OdDb::vAC23, &op));
    bool ok = false;
    QJsonObject summary = dxftest::audit(path, {}, ok);
    EXPECT_TRUE(ok) << QJsonDocument(summary).toJson().toStdString();
    // Repairs are checked apart from ok, so a file that ezdxf accepts only after mending it still
    // fails here.
    EXPECT_EQ(summary["fixes"].toArray().size(), 0) << QJsonDocument(summary).toJson().toStdString();
  }
}

TEST_F(Export_Files, FailuresLeaveTheOldFileAndReportFailure) {
  // This is the one file the test makes itself, which is why the folder must hold exactly one
  // entry at the end.
  const std::string target = old_file("keep.dxf");
  // A version the writers have not: refused before anything is converted, with the versions
  // that form is written in.
  const struct {
    int type, version;
    const char* told;
  } refused[] = {
      {OdDb::kDwg, OdDb::vAC27, "DWG is saved as R2000, R2004, R2010, R2013 or R2018"},
      {OdDb::kDwg, OdDb::vAC19, "DWG is saved as R2000, R2004, R2010, R2013 or R2018"},
      {OdDb::kDwg, OdDb::vAC21, "DWG is saved as R2000, R2004, R2010, R2013 or R2018"},
      {OdDb::kDxf, OdDb::vAC19, "DXF is saved as R12, R2000, R2004, R2007, R2010, R2013 or R2018"},
      {OdDb::kDxf, OdDb::vAC21, "DXF is saved as R12, R2000, R2004, R2007, R2010, R2013 or R2018"},
  };
  // vAC27 is refused for DWG only, since DXF is written in it above, while vAC19 and vAC21 are
  // refused in both forms.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.version);
    ui.clear();
    EXPECT_FALSE(zydwg::export_acad_file(target.c_str(), r.type, 0, r.version, &op));
    EXPECT_EQ(content(target), "old content");
    ASSERT_EQ(ui.count(), 1u);
    EXPECT_NE(ui.entries()[0].text.find(r.told), std::string::npos) << ui.entries()[0].text;
  }
  // Three failures follow with no clear between them: version 20, the missing folder and the
  // device. The count of 3 below therefore means one message for each.
  ui.clear();
  EXPECT_FALSE(zydwg::export_acad_file(target.c_str(), OdDb::kDxf, 0, 20, &op));
  EXPECT_EQ(content(target), "old content");
  // Targets that cannot take a file: a missing folder, a device.
  EXPECT_FALSE(zydwg::export_acad_file(dir.file("no/such/x.dxf").c_str(), 1, 0, 23, &op));
  struct stat before {};
  // /dev/full opens like a file but fails on writing with a full disk error, so it exercises a
  // failure that comes after the target was opened. The first stat makes sure the device exists
  // here.
  ASSERT_EQ(::stat("/dev/full", &before), 0);
  EXPECT_FALSE(zydwg::export_acad_file("/dev/full", 1, 0, 23, &op));
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  // A save that wrote a temporary file and renamed it over the target would leave a regular file
  // in place of the device.
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(ui.count(), 3u);
  EXPECT_EQ(dir.entries().size(), 1u);  // nothing left beside the old file
}

// Refused by the conversion or by the writer (a value no file can hold): the entity is left
// out and named, the rest saved, in both forms.
TEST_F(Export_Files, ARefusedEntityIsReportedAndTheRestIsSaved) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // All three objects are created with the table, but each joins the drawing only for its own
    // pass of the loop.
    GX_Object* bad;
    int type;
    const char* named;
  };
  const Case cases[] = {
      {"conversion", new GX_Circle(Zy_Pt(0, 0), -1.0), OdDb::kDxf, "object 18"},
      {"DXF writer", new GX_Line(Zy_Pt(0, 0), Zy_Pt(nan, 0)), OdDb::kDxf, "a value no file can hold"},
      {"DWG writer", new GX_Line(Zy_Pt(0, 0), Zy_Pt(nan, 0)), OdDb::kDwg, "a value no file can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add(c.bad);
    ui.clear();
    const std::string target = old_file(c.type == OdDb::kDwg ? "partly.dwg" : "partly.dxf");
    // A partial save still returns true; the missing entity shows only in the message.
    EXPECT_TRUE(zydwg::export_acad_file(target.c_str(), c.type, 0, OdDb::vAC23, &op));
    // Four entities went in and one was refused, which leaves the fixture's three. Reading back
    // also proves that the old content was replaced.
    EXPECT_EQ(model(read_back(target).get()).size(), 3u);
    ASSERT_EQ(ui.count(), 1u);
    EXPECT_NE(ui.entries()[0].text.find("could be saved"), std::string::npos);
    EXPECT_NE(ui.entries()[0].text.find(c.named), std::string::npos) << ui.entries()[0].text;
    // Takes the refused entity out again, or the next case would start with two bad entities and
    // its message would no longer be about one.
    drawing().remove_object(c.bad, drawing().open_obj_list());
  }
}

TEST_F(Export_Files, TheBufferFormNeverWritesPastTheBlock) {
  // Goes in as the capacity of the block and comes back as the size the file needs when the block
  // is too small.
  int size = 16;
  std::vector<char> small(16, 'z');
  EXPECT_FALSE(zydwg::export_acad_buf(small.data(), &size, OdDb::kDxf, 0, OdDb::vAC23));
  EXPECT_GT(size, 16);
  // The block must be wholly untouched, not filled up to its end with the start of a file.
  EXPECT_EQ(std::string(small.begin(), small.end()), std::string(16, 'z'));
  int needed = size + 4096;  // the update time may add a digit
  std::vector<char> big(size_t(needed), 'z');
  ASSERT_TRUE(zydwg::export_acad_buf(big.data(), &needed, OdDb::kDxf, 0, OdDb::vAC23));
  // On success needed has become the number of bytes written, which the added margin keeps below
  // the capacity. This index is then the first byte after the output, and finding z there shows
  // that nothing, not even a terminating zero, was written past it.
  EXPECT_EQ(big[size_t(needed)], 'z');
  const std::string path = dir.write("buf.dxf", std::string(big.data(), size_t(needed)));
  OdDbDatabasePtr db = read_back(path);
  EXPECT_EQ(db->getMEASUREMENT(), 1);  // whatever the drawing holds
  EXPECT_EQ(model(db.get()).size(), 3u);
  EXPECT_FALSE(zydwg::export_acad_buf(nullptr, nullptr, OdDb::kDxf, 0, OdDb::vAC23));
}

TEST_F(Export_Files, ConvertWritesAnotherVersionAndReturnsTheSources) {
  const std::string source = dir.file("src.dxf");
  ASSERT_TRUE(zydwg::export_acad_file(source.c_str(), OdDb::kDxf, 0, OdDb::vAC25, &op));
  const std::string target = dir.file("r12.dxf");
  // The return value is the version of the source, not of the target: a vAC25 file saved as vAC16
  // gives vAC25.
  EXPECT_EQ(zydwg::convert_acad_file(source.c_str(), target.c_str(), OdDb::kDxf, OdDb::vAC16),
            OdDb::vAC25);
  EXPECT_EQ(read_back(target)->originalFileVersion(), OdDb::vAC16);
  // R12 has no lineweights, nor the switch for showing them.
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("LWDISPLAY"), std::string::npos) << ui.entries()[0].text;
  ui.clear();
  EXPECT_EQ(zydwg::convert_acad_file(nullptr, target.c_str(), 1, 23), -1);
  const std::string none = dir.file("none.dxf");
  // A source that cannot be read gives -1 and must not leave an empty target behind. Neither this
  // call nor the one with a null source adds a message, so the caller learns of the failure from
  // the return value alone.
  EXPECT_EQ(zydwg::convert_acad_file(dir.file("missing.dxf").c_str(), none.c_str(), 1, 23), -1);
  EXPECT_FALSE(fs::exists(none));
  EXPECT_TRUE(ui.entries().empty());

  // What the kit does not read (a multileader) is named, as the kernel's export names what
  // it leaves out.
  const std::string leader = dir.write(
      "leader.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nMULTILEADER\n8\n0\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n");
  // The hand-written source has no header section and so states no version; any result that is not
  // the failure value -1 will do.
  EXPECT_GE(zydwg::convert_acad_file(leader.c_str(), dir.file("leader.dwg").c_str(), OdDb::kDwg,
                                     OdDb::vAC23),
            0);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("1 MULTILEADER"), std::string::npos) << ui.entries()[0].text;
}

TEST_F(Export_Files, SavedFilesCarryAPreviewOfTheDrawing) {
  // The entities are built for display before the save, because the preview is checked below for
  // pixels that were really drawn.
  for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next())
    static_cast<GX_Drawable*>(o)->build_draw();
  const std::string path = dir.file("preview.dxf");
  ASSERT_TRUE(zydwg::export_acad_file(path.c_str(), OdDb::kDxf, 0, OdDb::vAC23, &op));
  const std::vector<uint8_t> bytes = dxftest::readFile(path);
  std::vector<uint8_t> dib;
  ASSERT_TRUE(odDxfReadThumbnail(bytes.data(), bytes.size(), dib));
  // A bitmap info header takes 40 bytes, so anything longer has pixels after it.
  ASSERT_GT(dib.size(), 40u);
  // The width is stored from byte 4 with the low byte first, and the two lowest bytes are joined
  // here. A width of 256, for example, is stored as 0 and 1 and gives 0 | 1 << 8 = 256.
  EXPECT_EQ(dib[4] | dib[5] << 8, zydwg::kPreviewWidth);
  // Byte 14 holds the bits per pixel. At 24 there is no colour table, so the pixels start right at
  // byte 40, where the next check begins.
  EXPECT_EQ(dib[14], 24);
  // Something was drawn on the black ground.
  EXPECT_TRUE(std::any_of(dib.begin() + 40, dib.end(), [](uint8_t b) { return b != 0; }));
  // A DWG carries the same picture.
  const std::string dwgPath = dir.file("preview.dwg");
  ASSERT_TRUE(zydwg::export_acad_file(dwgPath.c_str(), OdDb::kDwg, 0, OdDb::vAC23, &op));
  const std::vector<uint8_t> dwg = dxftest::readFile(dwgPath);
  OdDwgPreview preview;
  ASSERT_TRUE(odDwgReadPreview(dwg.data(), dwg.size(), preview));
  EXPECT_EQ(preview.bitmap, dib);
}

TEST_F(Export_Files, DwgAndDxfOfVersion23AreBothAC1015AndReadBack) {
  const std::string dwg = dir.file("plan.dwg"), dxf = dir.file("plan.dxf");
  auto* d = add(new GX_Dimension());
  d->dim_pt2(Zy_Pt(0, 0));
  d->dim_pt3(Zy_Pt(10, 0));
  d->definition_pt(Zy_Pt(10, 5));
  d->text_mid(Zy_Pt(5, 5));
  d->measurement(10);
  d->dim_style().real_val(gx_dim::DIMTXT, 2.5);
  d->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
  d->dim_style().real_val(gx_dim::DIMASZ, 1.0);
  ASSERT_TRUE(zydwg::export_acad_file(dwg.c_str(), OdDb::kDwg, 0, OdDb::vAC23, &op));
  ASSERT_TRUE(zydwg::export_acad_file(dxf.c_str(), OdDb::kDxf, 0, OdDb::vAC23, &op));
  // ui was not cleared between the two saves, so this covers both.
  EXPECT_TRUE(ui.entries().empty());
  // A DWG starts with its version string, while a DXF holds it as a header value some way in,
  // hence the search in the next check.
  EXPECT_EQ(content(dwg).substr(0, 6), "AC1015");
  EXPECT_NE(content(dxf).find("AC1015"), std::string::npos);
  for (const std::string& path : {dwg, dxf}) {
    OdDbDatabasePtr db = read_back(path);
    EXPECT_EQ(db->originalFileVersion(), OdDb::vAC23);
    std::vector<OdDbEntityPtr> e = model(db.get());
    ASSERT_EQ(e.size(), 4u) << path;
    // The added dimension is the fourth entity, and it must come back as a rotated dimension and
    // not as loose lines and text.
    EXPECT_TRUE(odCast<OdDbRotatedDimension>(e[3]));
    EXPECT_EQ(e[0]->layer(), u"墙");
    EXPECT_EQ(odCast<OdDbText>(e[2])->textString(), u"标注 ∅10");
  }
  // A DWG converts to DXF like any drawing file.
  const std::string back = dir.file("back.dxf");
  EXPECT_EQ(zydwg::convert_acad_file(dwg.c_str(), back.c_str(), OdDb::kDxf, OdDb::vAC27),
            OdDb::vAC23);
  EXPECT_EQ(model(read_back(back).get()).size(), 4u);
}

// An ordinate dimension reaches other readers with the block that shows it (a leader jogging
// to its end and the measured coordinate), as the other kinds do; LibreDWG reads the file
// without an error and finds the dimensions and their blocks.
TEST_F(Export_Files, OrdinateDimensionsAreSavedWithTheBlockThatShowsThem) {
  // Builds one ordinate dimension measured from the origin (2,1). The two calls differ in the flag
  // bit 0x40, which selects the x coordinate over y, and in where the leader ends.
  auto ordinate = [&](uint8_t flag, Zy_Pt feature, Zy_Pt end) {
    auto* d = add(new GX_Dimension());
    d->flag(flag);
    d->definition_pt(Zy_Pt(2, 1));  // the origin
    d->dim_pt2(feature);
    d->dim_pt3(end);
    d->text_mid(end);
    // Deliberately not the real distance: the texts expected below, 30.0 and 4.0, can come only
    // from the points, as 32 - 2 and 5 - 1, shown with one decimal by DIMDEC.
    d->measurement(1);
    d->dim_style().real_val(gx_dim::DIMTXT, 2.5);
    d->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
    d->dim_style().real_val(gx_dim::DIMASZ, 1.0);
    d->dim_style().real_val(gx_dim::DIMEXO, 0.5);
    d->dim_style().real_val(gx_dim::DIMGAP, 0.5);
    d->dim_style().int_val(gx_dim::DIMDEC, 1);
  };
  ordinate(0x46, Zy_Pt(32, 5), Zy_Pt(32, 20));   // x datum, the leader straight up
  ordinate(0x06, Zy_Pt(32, 5), Zy_Pt(20, 9));    // y datum, leftward with a jog
  const std::string dwg = dir.file("ordinates.dwg");
  ASSERT_TRUE(zydwg::export_acad_file(dwg.c_str(), OdDb::kDwg, 0, OdDb::vAC23, &op));
  OdDbDatabasePtr db = read_back(dwg);
  std::vector<OdDbEntityPtr> e = model(db.get());
  ASSERT_EQ(e.size(), 5u);
  struct Expect {
    size_t at;
    int lines;
    const char16_t* text;
    double rotation;
    OdGePoint3d textAt;
    OdDb::TextHorzMode mode;
  };
  // The first leader rises straight to (32,20), so it is one line, with the text turned upright
  // and DIMGAP beyond the end, at y 20 + 0.5. The second runs left to (20,9) from a feature at y
  // 5, so it needs three lines to change height, and its text ends at x 20 - 0.5, aligned right to
  // grow away from the leader.
  for (const Expect& x : {Expect{3, 1, u"30.0", M_PI / 2, {32, 20.5, 0}, OdDb::kTextLeft},
                          Expect{4, 3, u"4.0", 0.0, {19.5, 9, 0}, OdDb::kTextRight}}) {
    SCOPED_TRACE(x.at);
    auto dim = odCast<OdDbOrdinateDimension>(e[x.at]);
    ASSERT_TRUE(dim);
    auto block = odOpen<OdDbBlockTableRecord>(dim->dimBlockId());
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->isAnonymous());
    std::vector<OdSmartPtr<OdDbLine>> lines;
    OdSmartPtr<OdDbText> text;
    // The block may hold other kinds of entity, which are passed over; the lines are kept in block
    // order, as the checks below follow the leader from first to last.
    for (auto it = block->newIterator(); !it.done(); it.step()) {
      if (auto l = odCast<OdDbLine>(it.entity())) lines.push_back(l);
      if (auto t = odCast<OdDbText>(it.entity())) text = t;
    }
    ASSERT_EQ(int(lines.size()), x.lines);
    // The leader leaves the feature by DIMEXO and ends where the dimension says.
    const OdGePoint3d from = lines.front()->startPoint();
    // Measured as a distance because the leaders leave the feature (32,5) in different directions,
    // one upward and one to the left.
    EXPECT_NEAR(std::hypot(from.x - 32, from.y - 5), 0.5, 1e-12);
    EXPECT_EQ(lines.back()->endPoint(), dim->leaderEndPoint());
    // Each line must start exactly where the one before it ended; a leader of one line passes
    // without a turn of the loop.
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_EQ(lines[i]->startPoint(), lines[i - 1]->endPoint());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textString(), x.text);
    EXPECT_NEAR(text->rotation(), x.rotation, 1e-12);
    EXPECT_EQ(text->alignmentPoint(), x.textAt);
    EXPECT_EQ(text->horizontalMode(), x.mode);
  }
  const std::string tool = dwgreadPath();
  // The skip comes last so that the checks through the project's own reader have already run on
  // machines without the tool.
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  DwgreadReport report = runDwgread(tool, dwg);
  ASSERT_TRUE(report.ran);
  for (const std::string& err : report.errors) ADD_FAILURE() << err;
  EXPECT_EQ(report.entities["DIMENSION_ORDINATE"], 2);
  // The two dimension blocks are the least there can be, as the file may hold other blocks too.
  EXPECT_GE(report.entities["BLOCK"], 2);
}

}  // namespace
