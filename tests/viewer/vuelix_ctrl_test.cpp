// The control's automation interface: every member in place with its id, the properties as
// they behave before the control has a window, events to several sinks, bad calls.

#include <gtest/gtest.h>

#include <set>

#include "platform/codec.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "zybase/zy_globals.h"

using namespace zy::com;

namespace {

// Walks the control's own member table, splits the ids by kind into two sets, and looks each name
// up again in capitals. The sets are then compared whole, so a missing id fails the test just as
// an extra one does.
TEST(VuelixCtrl, EveryMemberHasItsIdAndIsFoundByNameInAnyCase) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::set<DISPID> methods, properties;
  for (const MemberInfo& m : ctrl.dispatch().members()) {
    (m.kind == MemberInfo::method ? methods : properties).insert(m.id);
    std::string upper = m.name;
    // The cast to unsigned char is needed because std::toupper is undefined for a negative char
    // value.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    DISPID id = 0;
    EXPECT_EQ(ctrl.dispatch().get_id(upper, id), S_OK) << m.name;
    EXPECT_EQ(id, m.id);
  }
  std::set<DISPID> expected;
  // Ids 9 to 98 are 90 numbers; without 58 and 72 that leaves 88, and with -552 the control must
  // show 89 distinct method ids.
  for (DISPID id = 9; id <= 98; ++id)
    if (id != 58 && id != 72) expected.insert(id);
  expected.insert(-552);  // AboutBox
  EXPECT_EQ(methods, expected);
  EXPECT_EQ(properties, (std::set<DISPID>{1, 2, 3, 4, 5, 6, 7, 8}));

  // These pairs are written out by hand, in lower, upper and mixed case, so they tie names to ids
  // without relying on the member table, which the loop above uses for both sides.
  const std::pair<const char*, DISPID> named[] = {{"openfile", 9},        {"SETOPERATIONLIMIT", 41},
                                                  {"GetFileBytes", 69},   {"setlanguage", 98},
                                                  {"printfilewithfilename", 78}, {"aboutbox", -552}};
  for (const auto& [name, id] : named) {
    DISPID got = 0;
    EXPECT_EQ(ctrl.dispatch().get_id(name, got), S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
}

TEST(VuelixCtrl, PropertiesBeforeTheControlHasAWindow) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  Dispatch& d = ctrl.dispatch();
  EXPECT_FALSE(ctrl.IsModified());
  Variant v;
  EXPECT_EQ(d.call("AppTitle", {}, &v), S_OK);
  EXPECT_EQ(v.utf8(), "Kadrel");

  // The title goes in as UTF-8 and get_app_title() gives it back in code page 936. That function
  // takes no control, so the title is state outside this object.
  EXPECT_EQ(d.put("AppTitle", Variant::from_utf8("图纸浏览")), S_OK);
  EXPECT_EQ(std::string(get_app_title()), zy::utf8_to_cp936("图纸浏览"));
  // The same call gave false at the start of the test; the puts since then are what turn it true.
  EXPECT_TRUE(ctrl.IsModified());
  // Puts back the title read at the start, so that the changed one does not stay behind for other
  // tests in the process. The different case of the name also shows that put ignores case.
  EXPECT_EQ(d.put("appTitle", Variant::from_utf8("Kadrel")), S_OK);

  EXPECT_EQ(d.put("DocumentName", Variant::from_utf8("plan.krx")), S_OK);
  EXPECT_EQ(d.call("documentname", {}, &v), S_OK);
  EXPECT_EQ(v.utf8(), "plan.krx");
  EXPECT_EQ(d.put("DisplayBorderStyle", Variant(int32_t(1))), S_OK);
  EXPECT_EQ(d.call("DisplayBorderStyle", {}, &v), S_OK);
  // Put as a 32-bit 1, the value is expected back as a 16-bit one.
  EXPECT_EQ(v, Variant(int16_t(1)));
  // BackColor and DisplayScroll never read back what they were given.
  EXPECT_EQ(d.put("BackColor", Variant(int32_t(0xFF))), S_OK);
  EXPECT_EQ(d.call("BackColor", {}, &v), S_OK);
  EXPECT_EQ(v, Variant(int32_t(0)));
  EXPECT_EQ(d.put("DisplayScroll", Variant(int32_t(1))), S_OK);
  EXPECT_EQ(d.call("DisplayScroll", {}, &v), S_OK);
  EXPECT_EQ(v, Variant(int16_t(0)));
  EXPECT_EQ(d.call("DisplayStandardBar", {}, &v), S_OK);
  EXPECT_EQ(v, Variant(int16_t(0)));
  // 70000 is above 32767, the largest 16-bit value, so the put is refused instead of being cut
  // down to fit.
  EXPECT_EQ(d.put("DisplayBorderStyle", Variant(70000.0)), DISP_E_OVERFLOW);
}

// No view is ever attached here. Each call must still return S_OK, because the dispatch itself
// worked; that there is no view shows only in the member's own result.
TEST(VuelixCtrl, MembersWithoutTheirViewGiveTheirFailureValues) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  struct Case {
    const char* member;
    std::vector<Variant> args;
    Variant result;
  };
  // The expected results are not all zero: GetTool gives -1, while IsModify and SetCurTool give 1.
  // The cases run in this order on one control.
  const Case cases[] = {
      {"IsModify", {}, Variant(int32_t(1))},
      {"ExportDxf", {Variant::from_utf8("a.dxf")}, Variant(int32_t(0))},
      {"ExportAcadFile", {Variant::from_utf8(""), Variant(0), Variant(23)}, Variant(int32_t(0))},
      {"GetTool", {}, Variant(int32_t(-1))},
      {"GetCurToolID", {}, Variant(int32_t(0))},
      {"GetCurToolName", {}, Variant::from_utf8("")},
      {"SetCurTool", {Variant(-219), Variant::from_utf8("x")}, Variant(int32_t(1))},
      {"GetDefaultBool", {Variant(19)}, Variant(true)},
      {"SetDefaultBool", {Variant(19), Variant(false)}, Variant(true)},
      {"GetDefaultLong", {Variant(0)}, Variant(int32_t(0))},
      {"GetObject", {Variant(1)}, Variant(int32_t(0))},
      {"OpenFileByBytes", {Variant::from_utf8("text"), Variant::from_utf8("krx")}, Variant(int32_t(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call(c.member, c.args, &r), S_OK);
    EXPECT_EQ(r, c.result);
  }
  // By-reference lists come back (unchanged without a view) as lists.
  std::vector<Variant> pt{Variant(std::vector<Variant>{Variant(1), Variant(2)})};
  // Called by id through invoke, which takes the argument vector itself and can write to it. The
  // integers 1 and 2 come back as the doubles 1.0 and 2.0, so the list is converted even though
  // its values stay the same.
  EXPECT_EQ(ctrl.dispatch().invoke(85, DISPATCH_METHOD, pt, nullptr, nullptr), S_OK);
  EXPECT_EQ(pt[0], Variant(std::vector<Variant>{Variant(1.0), Variant(2.0)}));
  // A list of one element is refused as a type mismatch, not filled up.
  std::vector<Variant> short_list{Variant(std::vector<Variant>{Variant(1)})};
  EXPECT_EQ(ctrl.dispatch().invoke(87, DISPATCH_METHOD, short_list, nullptr, nullptr),
            DISP_E_TYPEMISMATCH);
  Variant path;
  EXPECT_EQ(ctrl.dispatch().call("GetVantorPath", {}, &path), S_OK);
  // This is the folder Viewer_Env puts in ZY_SYSTEM_DIR, with the slash it appends there.
  EXPECT_EQ(path.utf8(), env.dir().file("plugins") + "/");
}

TEST(VuelixCtrl, WrongCallsAreAutomationErrorsNotCrashes) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  ExcepInfo err;
  EXPECT_EQ(ctrl.dispatch().call("SaveFile", {}, nullptr, &err), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(err.source, "SaveFile");
  EXPECT_EQ(ctrl.dispatch().call("SetOperationLimit",
                                 {Variant::from_utf8("five"), Variant(0), Variant::from_utf8("x")},
                                 nullptr, &err),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err.arg_index, 0);
  // 1e9 is a number, unlike the text "five" above, so the error is that it does not fit the
  // parameter, not that its type is wrong.
  EXPECT_EQ(ctrl.dispatch().call("ExportHpgl", {Variant::from_utf8("a"), Variant(1e9)}, nullptr, &err),
            DISP_E_OVERFLOW);
  EXPECT_EQ(ctrl.dispatch().call("NoSuchMember", {}, nullptr, &err), DISP_E_UNKNOWNNAME);
  std::vector<Variant> none;
  // 58 is one of the two ids in the method range that no member has. An unused id and an unknown
  // name give different error codes.
  EXPECT_EQ(ctrl.dispatch().invoke(58, DISPATCH_METHOD, none, nullptr, &err), DISP_E_MEMBERNOTFOUND);
  // The failures are reported through the return code and err alone; no message box may open.
  EXPECT_EQ(env.boxes().count(), 0u);
}

// Writes each event down as one line, its name followed by its arguments as text, so a test can
// compare whole sequences. With new_key set it also replaces the key of a key-down event; 0 leaves
// the key alone.
struct Page_Sink : EventSink {
  std::vector<std::string> seen;
  int16_t new_key = 0;
  void on_event(const EventInfo& ev, std::vector<Variant>& args) override {
    std::string line = ev.name;
    for (const Variant& a : args) {
      Variant text;
      // Numbers are turned into text first, so key 65 with flags 30 is logged as "KeyDown 65 30".
      change_type(a, VT_BSTR, text);
      line += " " + text.utf8();
    }
    // Logged before the key is replaced, so the line shows what this sink received, not what it
    // passes on.
    seen.push_back(line);
    if (new_key && ev.id == vuelix::event::key_down) args[0] = Variant(new_key);
  }
};

TEST(VuelixCtrl, EventsReachEveryConnectedSink) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  auto first = std::make_shared<Page_Sink>();
  auto second = std::make_shared<Page_Sink>();
  first->new_key = 9;
  // The order of the two advise calls matters: the sink that changes the key must come first for
  // the other to see the change. Only the second cookie is kept, as only that sink is disconnected
  // later.
  ctrl.events()->advise(first);
  const DWORD cookie = ctrl.events()->advise(second);

  // Ctrl and Shift held: two accelerator events, then the key.
  ctrl.FireAcceleratorKey("ctrl", 65, 30);
  ctrl.FireAcceleratorKey("shift", 65, 30);
  int16_t key = 65;
  // The key is passed as a variable because the sinks' change is written back to it: it goes in as
  // 65 and is 9 afterwards.
  ctrl.FireViewKeyDown(key, 30);
  ctrl.FireViewMouseDown(513, 1, 10, 20);
  ctrl.FireViewMouseMove(512, 0, 11, 21);
  ctrl.FireViewMouseUp(514, 0, 12, 22);
  int16_t up = 65;
  // Page_Sink replaces the key for key-down events only, so both sinks log 65 here.
  ctrl.FireViewKeyUp(up, 0);
  EXPECT_EQ(key, 9);  // a sink changed it
  const std::vector<std::string> expect = {
      "AcceleratorKey ctrl 65 30", "AcceleratorKey shift 65 30", "KeyDown 65 30",
      "MouseDown 513 1 10 20",     "MouseMove 512 0 11 21",      "MouseUp 514 0 12 22",
      "KeyUp 65 0"};
  EXPECT_EQ(first->seen, expect);
  std::vector<std::string> expect_second = expect;
  expect_second[2] = "KeyDown 9 30";  // the first sink's change is seen by the second
  EXPECT_EQ(second->seen, expect_second);

  ASSERT_EQ(ctrl.events()->unadvise(cookie), S_OK);
  ctrl.FireViewMouseDown(513, 0, 0, 0);
  // Seven events were fired before the disconnection and one after it, so the first sink holds 8
  // lines and the second stays at 7.
  EXPECT_EQ(first->seen.size(), 8u);
  EXPECT_EQ(second->seen.size(), 7u);
  const auto& names = ctrl.events()->events();
  // Six kinds of event for the seven fired above, since AcceleratorKey was fired twice.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0].name, "KeyDown");
  EXPECT_EQ(names[5].name, "AcceleratorKey");
}

}  // namespace
