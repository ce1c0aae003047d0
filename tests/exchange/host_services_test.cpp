/*
 * Tests the services a host gives the kit: code pages, messages, file facts, streams, passwords
 * and font lookup. Most calls go straight to a local host object. Reading a drawing is different:
 * the formats must be registered and the host made current with odInitialize(), because the kit
 * goes back through the current services to open the file. Where a lookup or prompt fails, the
 * tests also check that the caller's output string is unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "exchange/kit/db_database.h"
#include "exchange/kit/formats/kit_formats.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/drawing_host_services.h"
#include "exchange/services/file_streams.h"

namespace fs = std::filesystem;

namespace {

TEST(DrawingHostServices, CodePagesFromTheSystemCodePage) {
  struct Case { UINT acp; int kit; };
  // The left number is the system's code page, the right one the kit's. 437 and 65001 have no
  // counterpart and give 0.
  for (Case c : {Case{936, 39}, Case{1253, 32}, Case{1252, 30}, Case{874, 37}, Case{1200, 43},
                 Case{1257, 36}, Case{437, 0}, Case{65001, 0}})
    EXPECT_EQ(DrawingHostServices::codePageFromAcp(c.acp), c.kit) << c.acp;
  EXPECT_EQ(DrawingHostServices().systemCodePage(), CP_ANSI_936);
}

TEST(DrawingHostServices, MessagesAndFileFacts) {
  DrawingHostServices host;
  EXPECT_EQ(host.formatMessage(30), u"Can't open file");
  // 499 still has a text from the kit, while 500 has none and falls back to a message that carries
  // the number.
  EXPECT_EQ(host.formatMessage(499), odWide(odResultText(499)));
  EXPECT_EQ(host.formatMessage(500), u"Unknown message (code: 500)");
  // Arguments are added after a colon, so the basic text stays the same with or without them.
  EXPECT_EQ(host.formatMessage(30, {u"a.dwg"}), u"Can't open file: a.dwg");
  OdString value;
  EXPECT_EQ(host.getEnvVar(u"ACAD", value), eNotImplemented);

  // The process id keeps two runs at the same time out of each other's directory.
  const fs::path dir =
      fs::temp_directory_path() / ("zydwg_host_facts_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The non-ASCII name sends the file calls through the conversion between UTF-8 and UTF-16.
  const fs::path file = dir / "图纸.dwg";
  // The temporary stream is destroyed at the end of this statement, which flushes the five bytes
  // before their size is asked for.
  std::ofstream(file, std::ios::binary) << "12345";
  const OdString name = odWide(file.string());
  EXPECT_EQ(host.getFileSize(name), 5);
  EXPECT_GT(host.getFileMTime(name), 0);
  EXPECT_GT(host.getFileCTime(name), 0);
  // One second of slack, so the two times need not agree exactly.
  EXPECT_LE(host.getFileCTime(name), host.getFileMTime(name) + 1);
  EXPECT_EQ(host.getFileCTime(odWide((dir / "missing").string())), -1);
  EXPECT_EQ(host.getFileSize(odWide((dir / "missing").string())), -1);
  EXPECT_EQ(host.getFileMTime(odWide((dir / "missing").string())), -1);
  EXPECT_TRUE(host.accessFile(name, Oda::kFileRead));
  // A directory exists and can be read, but it does not count as a file that can be opened.
  EXPECT_FALSE(host.accessFile(odWide(dir.string()), Oda::kFileRead));
  EXPECT_FALSE(host.accessFile(odWide((dir / "missing").string()), Oda::kFileRead));

  // createFile() picks the stream class from the access asked for: the copying reader for reading,
  // the buffered writer for writing.
  EXPECT_TRUE(odCast<MappedFileReader>(
      host.createFile(name, Oda::kFileRead, Oda::kShareDenyNo, Oda::kOpenExisting)));
  EXPECT_TRUE(odCast<BufferedFileWriter>(host.createFile(
      odWide((dir / "out.dxf").string()), Oda::kFileWrite, Oda::kShareDenyNo, Oda::kCreateAlways)));
  int code = 0;
  try {
    host.createFile(u"", Oda::kFileRead, Oda::kShareDenyNo, Oda::kOpenExisting);
  } catch (const OdError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, eNoFileName);

  // Reading a drawing opens the file through the kit's current services.
  odRegisterKitFormats();
  odInitialize(&host);
  int missing = 0, unread = 0;
  try {
    host.readFile(odWide((dir / "missing.dwg").string()));
  } catch (const OdError& e) {
    missing = e.code();
  }
  try {
    // The file opens but holds just "12345", so the failure is an unknown type and not the open
    // error of the missing file.
    host.readFile(name);
  } catch (const OdError& e) {
    unread = e.code();
  }
  EXPECT_EQ(host.gsBitmapDevice().get(), nullptr);
  // A DXF file is read in pieces through the descriptor, never copied whole beside what its
  // read builds; other files keep their private copy.
  const fs::path dxf = dir / "lines.dxf";
  std::ofstream(dxf, std::ios::binary)
      << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"
         "0\nENDSEC\n0\nEOF\n";
  auto dxfReader = odCast<MappedFileReader>(
      host.createFile(odWide(dxf.string()), Oda::kFileRead, Oda::kShareDenyNo, Oda::kOpenExisting));
  ASSERT_TRUE(dxfReader);
  EXPECT_FALSE(dxfReader->hasView());
  auto other = odCast<MappedFileReader>(
      host.createFile(name, Oda::kFileRead, Oda::kShareDenyNo, Oda::kOpenExisting));
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->hasView());
  // The whole read must also work through the reader that has no copy.
  EXPECT_TRUE(host.readFile(odWide(dxf.string())));
  odUninitialize();
  EXPECT_EQ(missing, eCantOpenFile);
  EXPECT_EQ(unread, eUnknownFileType);  // neither DWG nor DXF content
  fs::remove_all(dir);
}

// Stands in for the user at the password prompt. A refusal leaves the password argument alone, so
// a test can tell whether the host itself changed the caller's string.
class ScriptedPasswords : public PasswordProvider {
 public:
  bool answer = true;
  OdString typed;
  int asked = 0;
  bool askPassword(const OdString&, bool, OdString& password) override {
    ++asked;
    if (answer) password = typed;
    return answer;
  }
};

TEST(DrawingHostServices, PasswordsComeAsTypedUpperCasedAndBounded) {
  DrawingHostServices host;
  ScriptedPasswords prompt;
  // The host keeps this pointer, so later changes to prompt take effect without setting it again,
  // and prompt has to stay alive meanwhile.
  host.setPasswordProvider(&prompt);
  OdString pw = u"untouched";

  prompt.typed = u"secret密码";
  // Upper-casing touches the ASCII letters; the two Chinese characters pass through unchanged.
  EXPECT_TRUE(host.getPassword(u"a.dwg", false, pw));
  EXPECT_EQ(pw, u"SECRET密码") << "non-ASCII text reaches the kit as typed";

  prompt.answer = false;
  pw = u"untouched";
  EXPECT_FALSE(host.getPassword(u"a.dwg", false, pw));
  EXPECT_EQ(pw, u"untouched");

  prompt.answer = true;
  // Exactly the maximum length is accepted. One character more is refused, and the caller's string
  // stays as it was.
  prompt.typed = OdString(DrawingHostServices::kMaxPassword, u'x');
  EXPECT_TRUE(host.getPassword(u"a.dwg", false, pw));
  prompt.typed += u'x';
  pw = u"untouched";
  EXPECT_FALSE(host.getPassword(u"a.dwg", false, pw)) << "longer input is refused, not cut";
  EXPECT_EQ(pw, u"untouched");

  // Headless, the default prompt answers "cancelled" without blocking.
  host.setPasswordProvider(&defaultPasswordProvider());
  EXPECT_FALSE(host.getPassword(u"a.dwg", false, pw));
}

TEST(DrawingHostServices, TrueTypeLookupFindsOnlyTheFamilyAsked) {
  DrawingHostServices host;
  OdTtfDescriptor font;
  font.typeface = u"DejaVu Sans";
  OdString file;
  // Whether this font is installed depends on the machine, so its absence skips the test and is no
  // failure.
  if (!host.findTrueTypeFile(font, file)) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_NE(odUtf8(file).find("DejaVuSans"), std::string::npos);
  // Same family, new style: the lookup must replace the regular file found before with the bold
  // one.
  font.bold = true;
  ASSERT_TRUE(host.findTrueTypeFile(font, file));
  EXPECT_NE(odUtf8(file).find("Bold"), std::string::npos);

  // Windows faces resolve to their installed stand-ins.
  struct Alias { const char16_t* face; const char* file; };
  for (Alias a : {Alias{u"Arial", "LiberationSans"}, Alias{u"宋体", "wqy-zenhei"}}) {
    OdTtfDescriptor f;
    f.typeface = a.face;
    OdString out;
    if (!host.findTrueTypeFile(f, out)) {
      ADD_FAILURE() << odUtf8(a.face) << " has no stand-in installed";
      continue;
    }
    EXPECT_NE(odUtf8(out).find(a.file), std::string::npos) << odUtf8(out);
  }

  // A nearest-match search would offer some font for each of these. The second name begins with a
  // known face, so matching on a prefix would accept it wrongly.
  for (const char16_t* absent : {u"No Such Family 4711", u"Arial Unicode Nowhere", u""}) {
    OdTtfDescriptor missing;
    missing.typeface = absent;
    OdString out = u"unchanged";
    EXPECT_FALSE(host.findTrueTypeFile(missing, out)) << odUtf8(absent);
    EXPECT_EQ(out, u"unchanged");
  }
}

}  // namespace
