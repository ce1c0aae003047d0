/*
 * Checks the byte layout of a file around its records: header, preview, reference name, marker,
 * compressed section and end text. save_records writes objects through begin_save, serialize and
 * end_save; load_bytes takes bytes back through begin_load, read_to_end and end_load, leaving the
 * attribute values in the stream's fifo. Other tests feed Record_Reader from memory to reach
 * damaged framing, make a save fail part way, and follow which objects the reader deletes. The
 * factory table is global, so a test that registers a maker puts the old entry back.
 */
#include <gtest/gtest.h>

#include "kernel/core/krx/gx_color.h"
#include "kernel/core/krx/gx_file_framing.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_rendition_attributes.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "tests/krx/format/krx_format_util.h"

namespace {

const Bytes kHeader = bytes_of("(KRX VA0475)");
const Bytes kMarker = bytes_of({0x7B, 0, 0, 0, 0, 0x10, 0});
const Bytes kEndText = bytes_of("\r\n(EndOfKRX)\r\n");

// A file of the given records, written through the compressor.
Bytes save_records(const Temp_Dir& dir, std::initializer_list<const GX_Object*> records,
                   const char* ref_name = "") {
  GX_Krx_Stream io;
  io.ref_name() = ref_name;
  std::string path = dir.file("records.krx");
  EXPECT_EQ(io.begin_save(path.c_str()), gx_result::ok);
  for (const GX_Object* r : records) EXPECT_EQ(r->serialize(io), gx_result::ok);
  EXPECT_EQ(io.end_save(), gx_result::ok);
  return read_file(path);
}

// Loads the bytes; returns the loop's result, leaves the stream's state to inspect.
GX_Result load_bytes(const Temp_Dir& dir, const Bytes& file, GX_Krx_Stream& io) {
  std::string path = dir.file("in.krx");
  write_file(path, file);
  // A refused header returns at once, without read_to_end or end_load, so the caller gets either
  // the header's error or the result of the record loop through the same value.
  if (GX_Result r = io.begin_load(path.c_str())) return r;
  GX_Result r = io.read_to_end();
  io.end_load();
  return r;
}

TEST(FileStructure, AnEmptySaveIsHeaderNoPreviewMarkerEndTokenAndEndText) {
  Temp_Dir dir;
  Bytes file = save_records(dir, {});
  // The file is 47 bytes long: 12 of header, two zero preview sizes and a zero name length of 4
  // bytes each, 7 of marker, 2 that close the empty section, and 14 of end text.
  EXPECT_EQ(file, kHeader + int_bytes(0) + int_bytes(0) + int_bytes(0) + kMarker +
                      bytes_of({0x00, '}'}) + kEndText);
  GX_Krx_Stream io;
  EXPECT_EQ(load_bytes(dir, file, io), gx_result::ok);
  EXPECT_EQ(io.version_read(), 475);
}

TEST(FileStructure, RecordsRoundTripThroughTheCompressedSection) {
  Temp_Dir dir;
  GX_Color c(uint32_t(0x00ABCDEF));
  GX_Width w(0.75);
  GX_Block_Name b("DOOR");
  // The range compared below is 19 bytes: 8 for the two zero preview sizes and 11 for the name,
  // which are a 4-byte length and 7 characters.
  Bytes file = save_records(dir, {&c, &w, &b}, "ref.krx");
  // The reference name follows the no-preview form.
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 31),
            int_bytes(0) + int_bytes(0) + name_bytes("ref.krx"));
  GX_Krx_Stream io;
  ASSERT_EQ(load_bytes(dir, file, io), gx_result::ok);
  EXPECT_EQ(io.fifo().color(), 0x00ABCDEFu);
  EXPECT_EQ(io.fifo().width(), 0.75);
  EXPECT_STREQ(io.fifo().block_name(), "DOOR");
  EXPECT_EQ(io.ref_name(), "ref.krx");
}

TEST(FileStructure, HeaderForms) {
  Temp_Dir dir;
  GX_Color c(uint32_t(9));
  Bytes body = save_records(dir, {&c});
  // Everything after the header's 12 bytes, 8 preview bytes and the empty reference name.
  Bytes tail(body.begin() + 24, body.end());
  // Two by one pixels take two ints after the sizes. They must be skipped exactly, or the name
  // length and the marker would be read from the wrong place.
  Bytes preview_2x1 = int_bytes(2) + int_bytes(1) + int_bytes(0x112233) + int_bytes(0x445566);
  struct Case {
    const char* what;
    Bytes file;
    GX_Result result;
    int32_t version;
  };
  // The accepted rows end in the same tail, so color 9 arrives if the header took the right number
  // of bytes. The huge preview needs a wide product: 2^20 times 2^20 is 2^40, which wraps to 0 in
  // 32 bits and would look like no pixels. The 100 by 100 preview has a plausible size, but the
  // file is too short for its 10000 pixels. In refused rows the version is not compared.
  for (const Case& k : {
           Case{"preview skipped", kHeader + preview_2x1 + int_bytes(0) + tail, gx_result::ok, 475},
           Case{"written before previews", bytes_of("(KRX VA0460)") + tail, gx_result::ok, 460},
           Case{"JXN token", bytes_of("(JXN VA0475)") + int_bytes(0) + int_bytes(0) + int_bytes(0) + tail,
                gx_result::ok, 475},
           // Old form: no preview and no reference name.
           Case{"old form", bytes_of("(KRX V01.00)") + tail, gx_result::ok, 100},
           Case{"no header", bytes_of("(DWG VA0475)") + tail, gx_result::not_krx_file, 0},
           Case{"bad digits", bytes_of("(KRX VA04x5)") + tail, gx_result::not_krx_file, 0},
           Case{"bad old form", bytes_of("(KRX V01,00)") + tail, gx_result::not_krx_file, 0},
           Case{"negative preview", kHeader + int_bytes(-1) + int_bytes(5) + tail, gx_result::not_krx_file, 0},
           Case{"huge preview", kHeader + int_bytes(1 << 20) + int_bytes(1 << 20) + tail,
                gx_result::not_krx_file, 0},
           Case{"preview beyond the data", kHeader + int_bytes(100) + int_bytes(100) + tail,
                gx_result::not_krx_file, 0},
           Case{"too short", bytes_of("(KRX"), gx_result::not_krx_file, 0},
       }) {
    GX_Krx_Stream io;
    EXPECT_EQ(load_bytes(dir, k.file, io), k.result) << k.what;
    if (k.result == gx_result::ok) {
      EXPECT_EQ(io.version_read(), k.version) << k.what;
      EXPECT_EQ(io.fifo().color(), 9u) << k.what;
    }
  }
}

TEST(FileStructure, ANewerVersionAsksTheUserAndHeadlessRefuses) {
  Temp_Dir dir;
  Bytes saved = save_records(dir, {});
  Bytes newer = saved;
  // Index 10 is the last digit before the closing parenthesis, so the version becomes 476 while
  // the rest of the file stays valid.
  newer[10] = '6';  // 0476
  {
    zy::UiRecorder ui;  // no scripted answer: the default button
    GX_Krx_Stream io;
    EXPECT_EQ(load_bytes(dir, newer, io), gx_result::not_krx_file);
    ASSERT_EQ(ui.count(), 1u);
    auto e = ui.entries()[0];
    EXPECT_EQ(e.caption, zy::utf8_to_cp936("文件版本较新!!!"));
    EXPECT_EQ(e.text, "KRX file is new version, the applation can't open it! if continue??");
    EXPECT_EQ(e.flags & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(e.flags & MB_ICONMASK, MB_ICONQUESTION);
    EXPECT_EQ(e.answer, IDCANCEL);
  }
  {
    zy::UiRecorder ui;
    ui.answer_next(IDOK);
    GX_Krx_Stream io;
    EXPECT_EQ(load_bytes(dir, newer, io), gx_result::ok);
    EXPECT_EQ(io.version_read(), 476);
  }
  {
    zy::UiRecorder ui;
    GX_Krx_Stream io;
    EXPECT_EQ(load_bytes(dir, saved, io), gx_result::ok);
    EXPECT_EQ(ui.count(), 0u);
  }
}

TEST(FileStructure, OpcodesWithoutObjectsAndDamagedFraming) {
  struct Case {
    const char* what;
    Bytes records;
    GX_Result result;
  };
  // The first two rows differ by the factory table: F belongs to the format but has no maker,
  // while 0x02 doesn't belong to it, and the two give different results.
  for (const Case& k : {
           Case{"defined byte without object", bytes_of({'F'}), gx_result::out_of_memory},
           Case{"byte outside the format", bytes_of({0x02}), gx_result::corrupt_data},
           Case{"unknown extended name", bytes_of("(Wibble 1)"), gx_result::out_of_memory},
           Case{"unknown binary id", bytes_of({'{', 2, 0, 0, 0, 99, 0}), gx_result::out_of_memory},
           Case{"second compression marker", kMarker, gx_result::corrupt_data},
           Case{"lone close paren", bytes_of({')'}), gx_result::corrupt_data},
           Case{"overlong name", bytes_of("(" + std::string(45, 'a') + ")"), gx_result::corrupt_data},
       }) {
    // Plain records after a valid header and marker, ending the compressed section at once.
    Record_Reader r(kMarker + k.records);
    ASSERT_EQ(r.io.process_next_object(), gx_result::ok) << k.what;
    // The compressed section holds only the records: encode them as one literal token.
    Bytes section = bytes_of({uint8_t(k.records.size() < 15 ? k.records.size() : 15)});
    if (k.records.size() >= 15) section.push_back(uint8_t(k.records.size() - 15));
    section = section + k.records + bytes_of({0, '}'});
    Record_Reader whole(kMarker + section);
    ASSERT_EQ(whole.io.process_next_object(), gx_result::ok) << k.what;
    EXPECT_EQ(whole.io.process_next_object(), k.result) << k.what;
  }
}

TEST(FileStructure, FactoryTableKnowsTheFormatBytes) {
  for (int b : std::initializer_list<int>{0x01, 0x0B, 'L', 'y', 'F', 't', 0x8D, 0x92}) EXPECT_TRUE(gx_krx_factory::is_format_opcode(uint8_t(b))) << b;
  for (int b : {0x02, 0x05, 0x21, 0x5B, 0x7C, 0x93, 0xFF}) EXPECT_FALSE(gx_krx_factory::is_format_opcode(uint8_t(b))) << b;
  // Registration from a class's own file replaces an earlier one.
  gx_krx_factory::Maker before = gx_krx_factory::byte_maker('t');
  // A byte can belong to the format and still have no maker. That is the state of 't' here, and
  // the last line puts it back for tests that run later in this process.
  EXPECT_EQ(before, nullptr);
  gx_krx_factory::register_byte('t', &gx_krx_make<GX_Width>);
  Record_Reader r(bytes_of({'t'}) + double_bytes(0.5));
  EXPECT_EQ(r.io.process_next_object(), gx_result::ok);
  EXPECT_EQ(r.io.fifo().width(), 0.5);
  gx_krx_factory::register_byte('t', nullptr);
}

TEST(FileStructure, FailedSaveKeepsTheOldFileAndReportsTheFailure) {
  Temp_Dir dir;
  std::string path = dir.file("keep.krx");
  write_file(path, bytes_of("old contents"));
  {
    GX_Krx_Stream io;
    ASSERT_EQ(io.begin_save(path.c_str()), gx_result::ok);
    GX_Color c(uint32_t(1));
    c.serialize(io);
    // A write the disk refuses: the stream error sticks and close reports it.
    std::fclose(static_cast<FILE*>(io.stream_user_data()));
    // On Linux, writes to /dev/full fail as if the disk had no space left. The loop ignores what
    // serialize returns, because the failure has to be reported by end_save.
    io.set_stream_user_data(std::fopen("/dev/full", "wb"));
    GX_Width w(2.0);
    for (int i = 0; i < 20000; ++i) w.serialize(io);
    EXPECT_NE(io.end_save(), gx_result::ok);
  }
  EXPECT_EQ(read_file(path), bytes_of("old contents"));
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  GX_Krx_Stream io;
  EXPECT_EQ(io.begin_save(dir.file("no/such/folder.krx").c_str()), gx_result::open_failed);
  GX_Color c(uint32_t(1));
  // After a failed begin_save the calls that follow must also fail, so a caller that missed the
  // first result can't take the save for done.
  EXPECT_NE(c.serialize(io), gx_result::ok);
  EXPECT_NE(io.end_save(), gx_result::ok);
}

}  // namespace

namespace {

// An extension-type object whose processing files it nowhere.
struct Unfiled_Extension : GX_Attribute {
  static int live;
  Unfiled_Extension() { ++live; }
  ~Unfiled_Extension() override { --live; }
  GX_Type object_type() const override { return gx_id::type_extension; }
  GX_ID object_id() const override { return gx_id::id_extend_obj; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
};
int Unfiled_Extension::live = 0;

TEST(FileStructure, ObjectsNobodyFiledAreDeletedAndFiledOnesAreKept) {
  gx_krx_factory::Maker before = gx_krx_factory::byte_maker('V');
  gx_krx_factory::register_byte('V', &gx_krx_make<Unfiled_Extension>);
  {
    // materialize reads nothing here, so the two V bytes are two whole records. The second object
    // replaces the first as the current one, and the color record replaces the second, which
    // brings the count to 0.
    Record_Reader r(bytes_of({'V', 'V', 0x03, 1, 0, 0, 0}));
    ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
    EXPECT_EQ(Unfiled_Extension::live, 1);  // the current object until the next one
    ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
    ASSERT_EQ(r.io.process_next_object(), gx_result::ok);
    EXPECT_EQ(Unfiled_Extension::live, 0);
  }
  gx_krx_factory::register_byte('V', before);

  // An object its processing put into a list stays alive with the list's owner.
  Line_Registration lines;
  GX_Drawing d;
  Record_Writer w;
  w.io.drawing(&d);
  Test_Line line(Zy_Pt(1, 2, 3), Zy_Pt(4, 5, 6));
  ASSERT_EQ(line.serialize(w.io), gx_result::ok);
  {
    // The reader goes out of scope before the checks, so the line found in d can't depend on it.
    Record_Reader r(w.bytes());
    r.io.drawing(&d);
    while (r.io.process_next_object() == gx_result::ok) {
    }
  }
  ASSERT_EQ(d.object_list().count(), 1);
  EXPECT_EQ(static_cast<Test_Line*>(d.object_list().get_head())->b, Zy_Pt(4, 5, 6));
}

}  // namespace
