/*
 * Checks the kit's runtime layer: the error table and its exception, the counted start and stop,
 * the class registry with the service dictionary, and modules loaded from a static table. The
 * initialisation count, the registry and the module table outlive a single test, so a test has to
 * leave the kit down for the next one. Two tests hold a KitUp in an inner block, so that the
 * checks after the block see what shutdown left behind.
 */
#include <gtest/gtest.h>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_rx.h"

namespace {

// Keeps the kit initialised for one test and always balances the count.
struct KitUp {
  KitUp() { odInitialize(nullptr); }
  // Runs on the early return of a failed ASSERT too. A test must not stop the kit itself while it
  // holds a KitUp: odUninitialize throws when the kit is down, and an exception leaving a
  // destructor ends the program.
  ~KitUp() { odUninitialize(); }
};

TEST(OdError, CodesCarryTheirTextsAndFileNames) {
  struct Case { int code; const char* text; };
  const Case cases[] = {{7, "Out of memory"},       {13, "Null object pointer"},
                        {29, "Unexpected end of file"}, {30, "Can't open file"},
                        {32, "File write error"},    {33, "No filename"},
                        {34, "File internal error"}, {116, "Not initialized yet"},
                        {126, "Not Implemented"},    {143, "Extended error"}};
  for (const Case& c : cases) EXPECT_EQ(odResultText(c.code), c.text) << c.code;
  // Numbers without an entry of their own, such as 200, still get a text but no name; 500 is the
  // first number past the range.
  for (int code = 0; code < 500; ++code) EXPECT_FALSE(odResultText(code).empty()) << code;
  EXPECT_TRUE(odResultText(500).empty());
  // Names come from the same table as the numbers.
  EXPECT_EQ(odResultName(eFilerError), "eFilerError");
  EXPECT_EQ(odResultName(eExtendedError), "eExtendedError");
  EXPECT_EQ(odResultText(200), "Kit status 200");
  EXPECT_TRUE(odResultName(200).empty());
  OdError e(eCantOpenFile, "/tmp/x.dwg");
  EXPECT_EQ(e.code(), 30);
  EXPECT_STREQ(e.what(), "Can't open file: /tmp/x.dwg");
}

TEST(Runtime, InitialisationIsCountedAndKeepsTheFirstServices) {
  // Addresses of no real object: the test compares them and relies on the kit not calling through
  // them.
  auto* first = reinterpret_cast<OdDbSystemServices*>(0x1000);
  auto* second = reinterpret_cast<OdDbSystemServices*>(0x2000);
  ASSERT_FALSE(odIsInitialized());
  odInitialize(first);
  odInitialize(second);
  EXPECT_EQ(odInitCount(), 2);
  EXPECT_EQ(odSystemServices(), first);
  odUninitialize();
  EXPECT_TRUE(odIsInitialized());
  odUninitialize();
  EXPECT_FALSE(odIsInitialized());
  EXPECT_EQ(odSystemServices(), nullptr);
  try {
    odUninitialize();
    FAIL() << "uninitialise while down must raise";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eNotInitializedYet);
  }
}

class Widget : public OdRxObject {};
OdRxObject* makeWidget() { return new Widget; }

TEST(Runtime, ClassRegistryAndServiceDictionary) {
  {
    KitUp kit;
    const OdRxClass* cls = odrxRegisterClass("Widget", nullptr, makeWidget);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(odrxFindClass("Widget"), cls);
    EXPECT_TRUE(cls->isDerivedFrom(OdRxObject::desc()));
    OdRxObjectPtr w = cls->create();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->numRefs(), 1);
    EXPECT_NE(dynamic_cast<Widget*>(w.get()), nullptr);
    try {
      odrxRegisterClass("Widget", nullptr, makeWidget);
      FAIL();
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), eExtendedError);
    }
    odrxServiceDictionary().putAt("Svc", OdRxObjectPtr(const_cast<OdRxClass*>(cls)));
    EXPECT_TRUE(odrxServiceDictionary().has("Svc"));
    EXPECT_TRUE(odrxServiceDictionary().remove("Svc"));
    // Removing a missing entry returns false, while unregistering a missing class below throws.
    EXPECT_FALSE(odrxServiceDictionary().remove("Svc"));
    odrxUnregisterClass("Widget");
    EXPECT_EQ(odrxFindClass("Widget"), nullptr);
    try {
      odrxUnregisterClass("Widget");
      FAIL();
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), eNotInitializedYet);
    }
    // A class left registered is dropped at shutdown so the next session starts clean.
    odrxRegisterClass("Leftover", nullptr, makeWidget);
  }
  // The first KitUp is gone by now, so this starts a new session; with both alive the count would
  // only go from 1 to 2 and no shutdown would have happened.
  KitUp again;
  EXPECT_EQ(odrxFindClass("Leftover"), nullptr);
  EXPECT_NO_THROW(odrxRegisterClass("Leftover", nullptr, makeWidget));
}

int g_inits = 0, g_uninits = 0;
class CountingModule : public OdRxModule {
 public:
  void initApp() override { ++g_inits; }
  void uninitApp() override { ++g_uninits; }
};
OdRxModule* makeCounting() { return new CountingModule; }

TEST(Runtime, BuiltInModulesLoadByNameAndMissingOnesGiveNone) {
  // A null name ends the table, so AfterTheEnd is not found; a null factory makes a listed module
  // count as missing.
  const OdStaticModuleEntry table[] = {{"RecomputeDimBlock", makeCounting},
                                       {"PlotStyleServices", nullptr},
                                       {nullptr, nullptr},
                                       {"AfterTheEnd", makeCounting}};
  odrxInitStaticModuleMap(table);
  g_inits = g_uninits = 0;
  {
    KitUp kit;
    // Declared after kit, so this reference is released before the kit shuts down.
    OdRxModulePtr m = OdRxDynamicLinker::loadModule("RecomputeDimBlock");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->moduleName(), "RecomputeDimBlock");
    EXPECT_EQ(OdRxDynamicLinker::loadModule("RecomputeDimBlock").get(), m.get());
    EXPECT_EQ(g_inits, 1);
    EXPECT_FALSE(OdRxDynamicLinker::loadModule("PlotStyleServices"));
    EXPECT_FALSE(OdRxDynamicLinker::loadModule("AfterTheEnd"));
    EXPECT_FALSE(OdRxDynamicLinker::loadModule("WinBitmap.gs"));
    EXPECT_THROW(OdRxDynamicLinker::loadModule("WinBitmap.gs", false), OdError);
    EXPECT_EQ(odCast<CountingModule>(m).get(), m.get());
  }
  EXPECT_EQ(g_uninits, 1);
  // The table lives on this test's stack, so the map is reset before it goes.
  odrxInitStaticModuleMap(nullptr);
}

}  // namespace
