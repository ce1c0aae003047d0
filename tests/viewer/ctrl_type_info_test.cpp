// What the control tells about itself: the type information of its interfaces and class
// (help strings, flags, members), GetTypeLib once the module is registered, and its property
// page, whose controls read and write the control's properties.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "platform/codec.h"
#include "tests/support/widgets_app.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_app.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/control/vuelix_prop_page.h"
#include "viewer/frame/vuelix_widgets.h"

namespace {

using zy::com::TypeInfo;
using zy::com::TypeLib;

// The interface's type information is there from the start, through the dispatch object. The
// library depends on registration, so the test runs through before, during and after it, and ends
// unregistered as it began.
TEST(VuelixTypeInfo, InterfacesAndClassCarryTheirHelpStrings) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  const std::shared_ptr<const TypeInfo> info = ctrl.dispatch().type_info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "_DVuelix");
  EXPECT_EQ(info->help, "Dispatch interface for Vuelix Control");
  EXPECT_EQ(info->flags, zy::com::TYPEFLAG_FHIDDEN | zy::com::TYPEFLAG_FDISPATCHABLE);
  // Compares with the live dispatch table, so a member added to one and not to the other fails
  // here.
  EXPECT_EQ(info->members.size(), ctrl.dispatch().members().size());

  // Not registered yet: no library.
  std::shared_ptr<const TypeLib> lib;
  EXPECT_EQ(ctrl.GetTypeLib(0x409, lib), zy::com::TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(lib, nullptr);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // US English and simplified Chinese both get the same library, with the same English help text.
  for (uint32_t lcid : {0x409u, 0x804u}) {
    ASSERT_EQ(ctrl.GetTypeLib(lcid, lib), S_OK);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->name, "VUELIXLib");
    EXPECT_EQ(lib->help, "Vuelix ActiveX Control module");
    EXPECT_EQ(lib->major, 1);
    EXPECT_EQ(lib->minor, 0);
  }
  // A plain pointer obtained from the library, so lib is kept while it and the class entry below
  // are in use.
  const TypeInfo* events = lib->find(vuelix::DIID__DVuelixEvents);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->help, "Event interface for Vuelix Control");
  ASSERT_EQ(events->members.size(), 6u);
  EXPECT_EQ(events->members[0].name, "KeyDown");
  EXPECT_EQ(events->members[5].name, "AcceleratorKey");
  const TypeInfo* control = lib->find(vuelix::CLSID_Vuelix);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->kind, TypeInfo::coclass);
  // The help text is stored in code page 936, while this source is UTF-8, so it is converted
  // before the comparison.
  EXPECT_EQ(zy::cp936_to_utf8(control->help), "Vuelix 浏览控件v4.x");
  // Both entries are defaults without contradiction: a class has one default interface it
  // implements and one default source interface through which it fires events.
  ASSERT_EQ(control->implemented.size(), 2u);
  EXPECT_TRUE(control->implemented[0].iid == vuelix::DIID__DVuelix);
  EXPECT_TRUE(control->implemented[0].is_default && !control->implemented[0].is_source);
  EXPECT_TRUE(control->implemented[1].iid == vuelix::DIID__DVuelixEvents);
  EXPECT_TRUE(control->implemented[1].is_default && control->implemented[1].is_source);
  // The property page has a class id of its own but is not described in the library.
  EXPECT_EQ(lib->find(vuelix::CLSID_VuelixPropPage), nullptr);

  // Unregistered, the library is gone again.
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(ctrl.GetTypeLib(0x409, lib), zy::com::TYPE_E_LIBNOTREGISTERED);
}

// The widget is made in SetUp and not as a direct member because a QWidget needs the application
// object first. It is declared after ctrl, which it refers to, so it is destroyed before it.
struct Page_Test : ::testing::Test {
  void SetUp() override {
    test_widgets_app("viewer_tests");
    control = std::make_unique<vuelix::Control_Widget>(ctrl);
    control->resize(400, 300);
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
  }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<vuelix::Control_Widget> control;
};

TEST_F(Page_Test, ThePageShowsAndWritesTheControlsProperties) {
  ASSERT_EQ(CVuelixCtrl::GetPropPageIDs().size(), 1u);
  EXPECT_TRUE(CVuelixCtrl::GetPropPageIDs()[0] == vuelix::CLSID_VuelixPropPage);
  // The control keeps its title in code page 936; the page has to show it as Unicode, which is
  // checked further down.
  ctrl.SetAppTitle(zy::utf8_to_cp936("图纸查看"));
  // Differs from the toolbar switch, which is left alone and reads as checked, so the page cannot
  // pass by showing all boxes alike.
  ctrl.SetDisplayStatusBar(0);
  CVuelixPropPage page;
  // The page gets the dispatch object before its widgets are made; they are expected to hold the
  // control's values as soon as create_page returns.
  page.SetObjects(&ctrl.dispatch());
  QWidget holder;
  QWidget* w = page.create_page(&holder);
  // Each widget's object name is the name of the property it edits, and the tests find the widgets
  // by it.
  auto* title = w->findChild<QLineEdit*>(QStringLiteral("AppTitle"));
  auto* status = w->findChild<QCheckBox*>(QStringLiteral("DisplayStatusBar"));
  auto* toolbar = w->findChild<QCheckBox*>(QStringLiteral("DisplayStandardBar"));
  auto* scroll = w->findChild<QCheckBox*>(QStringLiteral("DisplayScroll"));
  ASSERT_TRUE(title && status && toolbar && scroll);
  for (const char* name : {"DocumentName", "BackColor", "DisplayBorderStyle", "DisplayClientEdge"})
    EXPECT_NE(w->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  EXPECT_EQ(title->text(), QString::fromUtf8("图纸查看"));
  EXPECT_FALSE(status->isChecked());
  EXPECT_TRUE(toolbar->isChecked());

  title->setText(QStringLiteral("Plans"));
  status->setChecked(true);
  toolbar->setChecked(false);
  // Cleared after the widgets were edited and just before Apply, so the flag found set below can
  // only come from Apply writing to the control.
  ctrl.SetModifiedFlag(false);
  EXPECT_EQ(page.Apply(), S_OK);
  EXPECT_EQ(ctrl.GetAppTitle(), "Plans");
  EXPECT_EQ(ctrl.GetDisplayStatusBar(), 1);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 0);
  EXPECT_TRUE(ctrl.IsModified());
  // What the user left alone is not written: the scroll bars, whose get reads 0, stay.
  EXPECT_FALSE(scroll->isChecked());
  // The box is unchecked although the bars are showing. An Apply that wrote every box would send 0
  // for DisplayScroll and hide them.
  EXPECT_TRUE(control->frame()->view_widget()->vertical_bar()->isVisibleTo(control.get()));
}

TEST_F(Page_Test, ThePropertiesVerbShowsThePageOverTheControl) {
  QString caption;
  // The runner stands in for the modal loop: it gets the finished dialog, works it as a user would
  // and returns its result. It runs inside OnProperties, so capturing the local caption by
  // reference is fine.
  control->view().set_dialog_runner([&](QDialog& dlg) {
    caption = dlg.windowTitle();
    dlg.findChild<QCheckBox*>(QStringLiteral("DisplayClientEdge"))->setChecked(true);
    // Emits the button box's signal by name, as a press of OK would. On the same thread the
    // connected slots run at once, so the dialog's result is already set when it is read on the
    // next line.
    QMetaObject::invokeMethod(dlg.findChild<QDialogButtonBox*>(), "accepted");
    return dlg.result();
  });
  ctrl.OnProperties();
  EXPECT_EQ(caption, QStringLiteral("General"));
  EXPECT_EQ(ctrl.GetDisplayClientEdge(), 1);
  // The new value has to reach the frame window too, not only the property's getter.
  EXPECT_TRUE(control->frame()->client_edge());
}

}  // namespace
