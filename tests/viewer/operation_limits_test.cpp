// Operation limits: the access password (its setting, its form, the delay after failures)
// and the switches of each control that every save, export and print member asks.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/profile.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/ground/operation_limits.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_profile.h"

using vuelix::Access_Password;
using vuelix::Limit;
using zy::com::Variant;

namespace {

constexpr uint32_t kFast = 10;  // iterations: the tests need no strong digest

class Limits : public ::testing::Test {
 protected:
  Limits() : clock_(SYSTEMTIME{2026, 1, 4, 1, 0, 0, 0, 0}), use_clock_(clock_) {
    EXPECT_TRUE(Access_Password::store("ab123456", kFast));
    vuelix::access_password() = Access_Password();
  }
  ~Limits() override { vuelix::access_password() = Access_Password(); }

  int16_t set_limit(CVuelixCtrl& c, int32_t item, int32_t value, const char* password) {
    Variant r;
    zy::com::ExcepInfo err;
    EXPECT_EQ(c.dispatch().call("SetOperationLimit",
                                {Variant(item), Variant(value), Variant::from_utf8(password)},
                                &r, &err),
              S_OK)
        << err.description;
    return r.i2();
  }
  // Moves past any delay a failure started.
  void wait() { clock_.advance_ms(vuelix::access_password().wait_ms()); }

  Viewer_Env env_;
  zy::TestClock clock_;
  zy::ClockOverride use_clock_;
};

TEST_F(Limits, ThePasswordIsASettingInItsFormAndNotKeptInTheClear) {
  const auto text = zy::profile_value(vuelix::kProfileFile, vuelix::kAccessSection,
                                      vuelix::kAccessKey);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("ab123456"), std::string::npos);
  EXPECT_EQ(text->rfind("pbkdf2-sha256$10$", 0), 0u);
  // Two salts, two digests for the same password.
  EXPECT_NE(Access_Password::make_setting("ab123456", kFast),
            Access_Password::make_setting("ab123456", kFast));
  for (const char* bad : {"a1234567", "abc12345", "ab12345", "ab1234567", "ab12345x", "", "中文123456"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Access_Password::well_formed(bad));
    EXPECT_FALSE(Access_Password::store(bad, kFast));
  }
  EXPECT_TRUE(Access_Password::well_formed("XY000000"));
}

TEST_F(Limits, SetOperationLimitNeedsThePasswordInAnyLetterCase) {
  CVuelixCtrl ctrl;
  EXPECT_EQ(set_limit(ctrl, 5, 0, "AB123456"), 1);
  EXPECT_FALSE(ctrl.allowed(Limit::save));
  EXPECT_EQ(set_limit(ctrl, 5, 2, "aB123456"), 1);  // any non-zero value allows
  EXPECT_TRUE(ctrl.allowed(Limit::save));
  EXPECT_EQ(set_limit(ctrl, 7, 0, "ab123456"), 1);  // no such switch: nothing changes
  EXPECT_EQ(set_limit(ctrl, 0, 0, "ab123456"), 1);
  for (int item = 1; item <= 6; ++item) EXPECT_TRUE(ctrl.allowed(Limit(item)));

  EXPECT_EQ(set_limit(ctrl, 6, 0, "ab123457"), 0);
  EXPECT_TRUE(ctrl.allowed(Limit::print));
  wait();
  EXPECT_EQ(set_limit(ctrl, 6, 0, ""), 0);
  EXPECT_TRUE(ctrl.allowed(Limit::print));

  // Each control has its own switches.
  wait();
  CVuelixCtrl second;
  EXPECT_EQ(set_limit(ctrl, 1, 0, "ab123456"), 1);
  EXPECT_FALSE(ctrl.allowed(Limit::read));
  EXPECT_TRUE(second.allowed(Limit::read));
}

// The command in docs/viewer.md writes the same setting (Python's hashlib, salt 00 01 ... 0f).
TEST_F(Limits, ASettingMadeOutsideTheControlIsAccepted) {
  WritePrivateProfileStringA(
      vuelix::kAccessSection, vuelix::kAccessKey,
      "pbkdf2-sha256$10$000102030405060708090a0b0c0d0e0f$"
      "e02a44393d6e63cb7ca3551e26c5b588d13676d3370fbaa956a7ca4aa3236134",
      vuelix::kProfileFile);
  CVuelixCtrl ctrl;
  EXPECT_EQ(set_limit(ctrl, 6, 0, "Ab123456"), 1);
  EXPECT_FALSE(ctrl.allowed(Limit::print));
}

TEST_F(Limits, WithoutASettingNoPasswordIsRight) {
  WritePrivateProfileStringA(vuelix::kAccessSection, vuelix::kAccessKey, nullptr,
                             vuelix::kProfileFile);
  CVuelixCtrl ctrl;
  EXPECT_EQ(set_limit(ctrl, 5, 0, "ab123456"), 0);
  wait();
  for (const char* damaged : {"ab123456", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$10$zz$00",
                              "pbkdf2-sha256$10$0011"}) {
    WritePrivateProfileStringA(vuelix::kAccessSection, vuelix::kAccessKey, damaged,
                               vuelix::kProfileFile);
    EXPECT_EQ(set_limit(ctrl, 5, 0, "ab123456"), 0) << damaged;
    wait();
  }
  EXPECT_TRUE(ctrl.allowed(Limit::save));
}

TEST_F(Limits, FailuresDelayTheNextAttemptLongerEachTime) {
  CVuelixCtrl ctrl;
  uint64_t last = 0;
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(set_limit(ctrl, 5, 0, "zz000000"), 0);
    const uint64_t delay = vuelix::access_password().wait_ms();
    EXPECT_EQ(delay, std::min<uint64_t>(1000ull << (i - 1), 60000)) << i;
    EXPECT_GE(delay, last);
    last = delay;
    // Even the right password is not looked at before the delay is over, nor is the attempt
    // counted.
    clock_.advance_ms(delay - 1);
    EXPECT_EQ(set_limit(ctrl, 5, 0, "ab123456"), 0);
    EXPECT_EQ(vuelix::access_password().failures(), i);
    clock_.advance_ms(1);
  }
  EXPECT_TRUE(ctrl.allowed(Limit::save));
  // Another control does not escape the delay.
  EXPECT_EQ(set_limit(ctrl, 5, 0, "zz000000"), 0);
  CVuelixCtrl other;
  EXPECT_EQ(set_limit(other, 5, 0, "ab123456"), 0);
  wait();
  EXPECT_EQ(set_limit(other, 5, 0, "ab123456"), 1);
  EXPECT_EQ(vuelix::access_password().failures(), 0);
  EXPECT_EQ(vuelix::access_password().wait_ms(), 0u);
}

// The save and export members that run without a view, through the automation table, with
// the save switch on and off: what reaches the plug-ins (stand-ins in a private folder).
TEST_F(Limits, SaveAndExportMembersAskTheSaveSwitch) {
  env_.install_plugin("full", "zyhpgl.so");
  env_.install_plugin("full", "zywmf.so");
  const std::string out = env_.dir().file("out");
  struct Case {
    const char* member;
    std::vector<Variant> args;
    Variant allowed_result;
    std::vector<std::string> allowed_calls;
  };
  const Case cases[] = {
      {"SaveFile", {Variant::from_utf8(out + ".plt")}, Variant(int32_t(1)),
       {"export_plt " + out + ".plt null 10 -1"}},
      {"SaveFile", {Variant::from_utf8(out + ".WMF")}, Variant(int32_t(1)),
       {"export_rect_wmf " + out + ".WMF 0 0 0 0 1000 1000 ffffff"}},
      {"SaveFile", {Variant::from_utf8(out + ".rml")}, Variant(int32_t(1)), {}},
      {"ExportHpgl", {Variant::from_utf8(out + ".plt"), Variant(int16_t(5))}, Variant(int32_t(1)),
       {"export_plt " + out + ".plt null 5 -1"}},
      {"ExportWmf", {Variant::from_utf8(out + ".wmf"), Variant(300.0), Variant(200.0), Variant(255)},
       Variant(int32_t(1)), {"export_rect_wmf " + out + ".wmf 0 0 0 0 300 200 ffffff"}},
      // These need the view's drawing, which comes later; they write nothing either way.
      {"SaveFile", {Variant::from_utf8(out + ".krx")}, Variant(int32_t(0)), {}},
      {"ExportAcadFile", {Variant::from_utf8(out + ".dwg"), Variant(0), Variant(23)},
       Variant(int32_t(0)), {}},
      {"ExportImage", {Variant::from_utf8(out + ".png"), Variant(9), Variant(9), Variant(0), Variant(0)},
       Variant(int32_t(0)), {}},
      {"GetFileBytes", {Variant::from_utf8(out + ".krx")}, Variant(), {}},
  };
  for (bool allow : {true, false}) {
    CVuelixCtrl ctrl;
    ASSERT_EQ(set_limit(ctrl, 5, allow, "ab123456"), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.member) + (allow ? " allowed" : " refused"));
      Variant r;
      zy::com::ExcepInfo err;
      ASSERT_EQ(ctrl.dispatch().call(c.member, c.args, &r, &err), S_OK) << err.description;
      EXPECT_EQ(r, allow ? c.allowed_result
                         : (c.allowed_result.is_empty() ? Variant() : Variant(int32_t(0))));
      EXPECT_EQ(env_.plugin_calls(), allow ? c.allowed_calls : std::vector<std::string>{});
    }
  }
  EXPECT_EQ(env_.boxes().count(), 0u);
}

// The picture members that need the view's drawing write only with the save switch on.
TEST_F(Limits, PicturesOfTheViewAskTheSaveSwitch) {
  CVuelixView view(200, 150);
  add_line(view, Zy_Pt(0, 0), Zy_Pt(10, 10), 1);
  for (bool allow : {true, false}) {
    CVuelixCtrl ctrl;
    ctrl.attach(&view, nullptr);
    ASSERT_EQ(set_limit(ctrl, 5, allow, "ab123456"), 1);
    const std::string whole = env_.dir().file(allow ? "w1.png" : "w0.png");
    const std::string part = env_.dir().file(allow ? "r1.png" : "r0.png");
    ctrl.ExportImage(whole, 50, 50, 0, 0);
    ctrl.ExportRectImage(part, 0, 0, 5, 5, 50, 50, 0, 0);
    EXPECT_EQ(std::filesystem::exists(whole), allow);
    EXPECT_EQ(std::filesystem::exists(part), allow);
  }
}

// Without their plug-in the HPGL and WMF exports fail, as the other binders' members do.
TEST_F(Limits, ExportsWithoutTheirPluginFail) {
  CVuelixCtrl ctrl;
  const std::string out = env_.dir().file("gone");
  EXPECT_EQ(ctrl.ExportHpgl(out + ".plt", 5), 0);
  EXPECT_EQ(ctrl.ExportWmf(out + ".wmf", 300, 200, 0), 0);
  EXPECT_EQ(env_.boxes().count(), 2u);  // each names its missing file
  EXPECT_TRUE(env_.plugin_calls().empty());
}

// A stale file of the asked name is never handed back as if this call had written it.
TEST_F(Limits, GetFileBytesReturnsOnlyWhatItWrote) {
  CVuelixCtrl ctrl;
  const std::string stale = env_.dir().write("old.krx", "secret");
  for (bool allow : {true, false}) {
    set_limit(ctrl, 5, allow, "ab123456");
    Variant r;
    ASSERT_EQ(ctrl.dispatch().call("getfilebytes", {Variant::from_utf8(stale)}, &r), S_OK);
    EXPECT_TRUE(r.is_empty());
  }
}

TEST_F(Limits, PrintMembersAskThePrintSwitch) {
  struct Case {
    const char* member;
    std::vector<Variant> args;
  };
  const Case cases[] = {{"PrintFile", {}},
                        {"PrintAll", {Variant(0.0), Variant(int16_t(0))}},
                        {"PrintDirect", {}},
                        {"PrintPreview", {Variant(int16_t(1))}}};
  for (bool allow : {true, false}) {
    CVuelixCtrl ctrl;
    ASSERT_EQ(set_limit(ctrl, 6, allow, "ab123456"), 1);
    EXPECT_EQ(ctrl.allowed(Limit::print), allow);
    EXPECT_TRUE(ctrl.allowed(Limit::save));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.member);
      Variant r;
      EXPECT_EQ(ctrl.dispatch().call(c.member, c.args, &r), S_OK);
      // No print job without a view: nothing is printed either way.
      EXPECT_TRUE(r.is_empty() || r == Variant(int32_t(0)));
    }
  }
}

}  // namespace
