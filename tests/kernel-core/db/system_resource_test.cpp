/*
 * Exercises GX_System_Resource from two sides: reading line-type files and looking the types up by
 * name, and loading fonts through registered factories into a cache. Most tests build a resource
 * of their own, and one queries the global g_system_resource. The first lookup or read brings in
 * the shipped line types unless the list was freed before, so tests that count entries exactly
 * call free_line_types() first. Font factories are static registrations shared by every resource,
 * so each font test swaps them in through the Factories guard, which puts the old ones back. The
 * last two tests drive one resource from two threads and check the totals after joining.
 */
#include "kernel/core/db/gx_system_resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_line_type.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_globals.h"

namespace {

namespace fs = std::filesystem;

// Collects the numeric value of each pattern node. The walk is bounded by count() and not by a
// null next pointer, so it holds whatever the last node links to. A null type gives an empty
// vector, so a failed lookup shows up as a mismatch in the caller's comparison and not as a crash.
std::vector<double> values(GX_Line_Type* t) {
  std::vector<double> v;
  if (!t) return v;
  GX_Linetype_Node* n = t->linetype_loop().head();
  for (int i = 0; i < t->linetype_loop().count(); ++i, n = n->next()) v.push_back(n->val());
  return v;
}

// A header waits for the next definition line. A comment in between leaves it waiting, while
// another header replaces it, so LOST vanishes and SECOND gets the pattern 1, -.5.
TEST(LineTypeLibrary, ReadsHeadersDefinitionsCommentsAndCrlf) {
  Temp_Dir dir;
  std::string path = dir.write("vantor.lin",
                               ";; our library\r\n"
                               "*DASHED,Dashed __ __\r\n"
                               "A,.5,-.25\r\n"
                               "*DOTTED,Dot . . .\n"
                               "; a comment between header and definition\n"
                               "A,0,-.25\n"
                               "*LOST,never defined\n"
                               "*SECOND,wins over the header before it\n"
                               "A,1,-.5\n"
                               "*GAS_LINE,Gas line ----GAS----\r\n"
                               "A,.5,-.2,[\"GAS\",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25\r\n"
                               "A,9,-9\n"  // a definition without a header is ignored
                               "*TRAILING,no definition at the end\n");
  GX_System_Resource res;
  // Emptying the list first keeps the shipped types out; otherwise they would stand ahead of the
  // four names expected below.
  res.free_line_types();
  ASSERT_TRUE(res.read_ltype_file(path.c_str()));
  std::vector<std::string> names;
  // Walks the list from the head, so the comparison also pins the order in which the file defines
  // its types.
  for (Zy_Void_Node* n = res.linetype_list().head(); n; n = n->next())
    names.push_back(static_cast<GX_Line_Type*>(n->data())->name());
  EXPECT_EQ(names, (std::vector<std::string>{"DASHED", "DOTTED", "SECOND", "GAS_LINE"}));

  GX_Line_Type* dashed = res.find_line_type("dashed");
  ASSERT_NE(dashed, nullptr);
  EXPECT_STREQ(dashed->desc(), "Dashed __ __") << "no CR or LF kept";
  EXPECT_STREQ(dashed->data(), "A,.5,-.25");
  EXPECT_EQ(values(dashed), (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(values(res.find_line_type("DOTTED")), (std::vector<double>{0.0, -0.25}));
  GX_Line_Type* gas = res.find_line_type("Gas_Line");
  ASSERT_NE(gas, nullptr);
  // The bracketed text counts as one node although it holds commas: .5, -.2, the GAS text and -.25
  // make four.
  EXPECT_EQ(gas->linetype_loop().count(), 4);
  EXPECT_STREQ(gas->linetype_loop().head()->next()->next()->string(), "GAS");
  // Gaps count by their absolute length and the text adds nothing: 0.5 + 0.2 + 0.25 = 0.95.
  EXPECT_NEAR(gas->pattern_length(), 0.95, 1e-12);
  EXPECT_EQ(res.find_line_type("LOST"), nullptr);
  EXPECT_EQ(res.find_line_type(nullptr), nullptr);
  // Dropped headers are freed: AddressSanitizer's leak check covers this test.
}

// A file that can't be opened reports failure and leaves the list empty, while one without write
// permission still reads.
TEST(LineTypeLibrary, MissingAndReadOnlyFiles) {
  Temp_Dir dir;
  GX_System_Resource res;
  res.free_line_types();
  EXPECT_FALSE(res.read_ltype_file("/nonexistent/vantor.lin"));
  EXPECT_TRUE(res.linetype_list().is_empty());
  std::string path = dir.write("ro.lin", "*A1,x\nA,1,-1\n");
  // With the write bits gone, a reader that opened the file for update as well would normally be
  // refused.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(res.read_ltype_file(path.c_str()));
  EXPECT_EQ(res.linetype_list().count(), 1);
}

TEST(LineTypeLibrary, ShippedLibraryHoldsTheStandardTypes) {
  // Read from the support directory when line types are first asked for.
  for (const char* name : {"BORDER", "CENTER", "DASHDOT", "DASHED", "DIVIDE", "DOT", "HIDDEN",
                           "PHANTOM", "GAS_LINE", "FENCELINE1", "ZIGZAG"})
    EXPECT_NE(g_system_resource.find_line_type(name), nullptr) << name;
  EXPECT_EQ(values(g_system_resource.find_line_type("CENTER")),
            (std::vector<double>{1.25, -0.25, 0.25, -0.25}));
  EXPECT_STREQ(get_app_title(), "Kadrel");
}

// The shipped library is read when line types are first asked for: ahead of what the host
// reads, and never after the host emptied the list.
TEST(LineTypeLibrary, ShippedLibraryReadOnceFirstAskedAndNotAfterTheHostsChanges) {
  Temp_Dir dir;
  const std::string own = dir.write("own.lin", "*OWN,x\nA,1,-1\n");
  {
    // Reading the host's file is the first use of this resource, so the shipped types must be
    // loaded ahead of it and OWN must end up at the tail.
    GX_System_Resource res;
    ASSERT_TRUE(res.read_ltype_file(own.c_str()));
    const int count = res.linetype_list().count();
    // The test above names eleven shipped types and OWN is one more, so at least twelve entries
    // are expected.
    EXPECT_GT(count, 11);
    EXPECT_STREQ(static_cast<GX_Line_Type*>(res.linetype_list().tail()->data())->name(), "OWN");
    EXPECT_NE(res.find_line_type("CENTER"), nullptr);
    // An unchanged count shows that the lookup did not read the shipped library a second time.
    EXPECT_EQ(res.linetype_list().count(), count);
  }
  {
    // Freeing counts as a change by the host even before any type was loaded, so a later lookup
    // must not fill the list again.
    GX_System_Resource res;
    res.free_line_types();
    EXPECT_EQ(res.find_line_type("CENTER"), nullptr);
    EXPECT_TRUE(res.linetype_list().is_empty());
  }
  {
    GX_System_Resource res;
    // Loading explicitly must also mark the library as read; otherwise the lookup below would
    // append every type twice.
    ASSERT_TRUE(res.init_ltype_list());
    const int count = res.linetype_list().count();
    EXPECT_NE(res.find_line_type("CENTER"), nullptr);
    EXPECT_EQ(res.linetype_list().count(), count);
  }
}

// A font library of the kind the text layer registers; records what it was made from.
class Test_Font : public GX_Font_Library {
 public:
  // Takes the name and file name from the second argument and keeps the first apart, so a test can
  // tell which path load_font settled on.
  Test_Font(const char* path, const char* file) : path_(path) {
    name() = file;
    file_name(file);
  }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  int font_type() const override { return font_ttf; }
  std::string path_;
};

// The tests never delete the object made here; a loaded font sits in the resource's font list,
// which free() empties.
GX_Font_Library* make_font(const char* path, const char* file) { return new Test_Font(path, file); }
GX_Font_Library* make_nothing(const char*, const char*) { return nullptr; }

// Swaps in three factories and restores the earlier ones when it goes out of scope. The tests
// declare it ahead of their resource, so the resource is destroyed while these factories are still
// registered.
struct Factories {
  GX_System_Resource::Font_Factory saved[3];
  Factories(GX_System_Resource::Font_Factory tt, GX_System_Resource::Font_Factory shx,
            GX_System_Resource::Font_Factory shp) {
    // Registering returns the factory it replaces. The slots 0, 1 and 2 must match the order used
    // in the destructor.
    saved[0] = GX_System_Resource::register_font_factory(GX_System_Resource::font_truetype, tt);
    saved[1] = GX_System_Resource::register_font_factory(GX_System_Resource::font_shx, shx);
    saved[2] = GX_System_Resource::register_font_factory(GX_System_Resource::font_shp, shp);
  }
  ~Factories() {
    GX_System_Resource::register_font_factory(GX_System_Resource::font_truetype, saved[0]);
    GX_System_Resource::register_font_factory(GX_System_Resource::font_shx, saved[1]);
    GX_System_Resource::register_font_factory(GX_System_Resource::font_shp, saved[2]);
  }
};

// The SHX factory returns nothing while the other two make fonts, so the table separates a refused
// path, an empty result and a loaded font. An unknown extension such as .pfb falls back to
// simsun.ttc.
TEST(FontCache, LoadFontPicksTheFactoryByExtension) {
  Factories f(make_font, make_nothing, make_font);
  GX_System_Resource res;
  struct Case {
    const char* path;
    const char* made_from;  // null: refused
  } cases[] = {
      {"", nullptr},
      {"*wild.ttf", nullptr},
      {"./rel.ttf", nullptr},
      {"?q.ttf", nullptr},
      {"\\\\server\\f.ttf", nullptr},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"fonts/simplex.SHP", "fonts/simplex.SHP"},
      {"C:\\fonts\\Arial.TTC", "C:\\fonts\\Arial.TTC"},
      {"type1.pfb", "simsun.ttc"},
      {"empty.shx", nullptr},  // the SHX factory finds no shapes
  };
  int cached = 0;
  for (const Case& c : cases) {
    GX_Font_Library* lib = res.load_font(c.path);
    if (!c.made_from) {
      EXPECT_EQ(lib, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(lib, nullptr) << c.path;
    // The cast holds because the factories registered here make no other class than Test_Font.
    EXPECT_EQ(static_cast<Test_Font*>(lib)->path_, c.made_from);
    ++cached;
  }
  EXPECT_EQ(res.load_font(nullptr), nullptr);
  // Four of the ten rows give a font, so four entries are expected: refused paths and empty
  // results must leave nothing in the cache.
  EXPECT_EQ(res.fontlib_list().count(), cached);
  // Fonts are found by file name without the directory and without regard to case, whether the
  // path was split at slashes or at backslashes.
  EXPECT_NE(res.get_fontlib("dejavusans.TTF"), nullptr);
  EXPECT_NE(res.get_fontlib("arial.ttc"), nullptr);
  EXPECT_EQ(res.get_fontlib("missing.ttf"), nullptr);
  res.free();
  EXPECT_TRUE(res.fontlib_list().is_empty());
}

TEST(FontCache, NoFactoryMeansNoFont) {
  Factories f(nullptr, nullptr, nullptr);
  GX_System_Resource res;
  EXPECT_EQ(res.load_font("/usr/share/fonts/a.ttf"), nullptr);
  EXPECT_EQ(res.load_font("x.shx"), nullptr);
  EXPECT_TRUE(res.fontlib_list().is_empty());
}

// A read loads fonts and line types on its worker while frames look them up on the window
// thread.
TEST(FontCache, LoadsAndLookupsOnTwoThreadsAtOnce) {
  Factories f(make_font, make_font, make_font);
  Temp_Dir dir;
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "*T" + std::to_string(i) + ",x\nA,1,-1\n";
  const std::string lin = dir.write("many.lin", lines);
  GX_System_Resource res;
  // Loaded before the threads start, so the lookups of this name must succeed at every moment of
  // the run.
  ASSERT_NE(res.load_font("first.ttf"), nullptr);
  constexpr int kLoaded = 1500;
  std::atomic<bool> done{false};
  std::latch start(2);
  // The worker appends 1500 fonts and, at i = 750, reads 200 line types, so both lists grow while
  // the main thread searches them.
  std::thread reader([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kLoaded; ++i) {
      res.load_font(("f" + std::to_string(i) + ".ttf").c_str());
      if (i == kLoaded / 2) res.read_ltype_file(lin.c_str());
    }
    done = true;
  });
  start.arrive_and_wait();
  int lookups = 0;
  // The lower bound of ten guarantees some lookups even when the worker finishes before this loop
  // gets going.
  while (!done || lookups < 10) {
    EXPECT_NE(res.get_fontlib("FIRST.TTF"), nullptr);
    EXPECT_EQ(res.get_fontlib("absent.ttf"), nullptr);
    EXPECT_NE(res.find_line_type("dashed"), nullptr);
    ++lookups;
  }
  reader.join();
  // 1500 fonts from the worker plus first.ttf make 1501; a lost insertion would show here.
  EXPECT_EQ(res.fontlib_list().count(), kLoaded + 1);
  EXPECT_NE(res.get_fontlib("f1499.ttf"), nullptr);
  EXPECT_NE(res.find_line_type("T199"), nullptr);
  res.free();
}

// Two threads asking for the same fonts at once get the same library of each.
TEST(FontCache, TwoThreadsAskingForAFontShareOneLibrary) {
  Factories f(make_font, make_font, make_font);
  GX_System_Resource res;
  constexpr int kNames = 300;
  std::vector<GX_Font_Library*> mine(kNames), theirs(kNames);
  std::latch start(2);
  // Each thread writes to a vector of its own, so the resource and the latch are all they share.
  // The latch lets both begin together, which makes them likely to ask for the same name at the
  // same time.
  auto ask = [&start, &res](std::vector<GX_Font_Library*>& got) {
    start.arrive_and_wait();
    for (int i = 0; i < kNames; ++i) got[size_t(i)] = res.get_or_load_font(("g" + std::to_string(i) + ".ttf").c_str());
  };
  std::thread other(ask, std::ref(theirs));
  ask(mine);
  other.join();
  // Compares pointers, so two equal but separate libraries for one name would fail. The 600
  // requests must leave 300 entries.
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(res.fontlib_list().count(), kNames);
  EXPECT_EQ(res.get_or_load_font("G7.TTF"), mine[7]);
  EXPECT_EQ(res.get_or_load_font(nullptr), nullptr);
  EXPECT_EQ(res.get_or_load_font("*wild.ttf"), nullptr);
  res.free();
}

}  // namespace
