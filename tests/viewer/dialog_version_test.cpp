// The version dialog: its text with the drawing's versions, the file names and the plug-ins
// found, and its links, opened only through the injected opener and only for web and mail
// addresses.

#include <QDialog>
#include <QLabel>
#include <QTest>

#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "platform/profile.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/dialogs/version_dlg.h"
#include "viewer/frame/vuelix_widgets.h"
#include "viewer/view/view_commands.h"
#include "zybase/zy_globals.h"

namespace {

using vuelix::CLinkStatic;

// Used both as the profile value written and as the address the tests then expect back from the
// dialog.
constexpr const char* kWeb = "https://www.example.org/support";
constexpr const char* kMail = "help@example.org";

// The installation's support data in the control's profile.
void write_support(std::initializer_list<std::pair<const char*, const char*>> values) {
  // Each pair becomes one key in the support section. Call this before constructing a dialog that
  // should show the values, as the tests below do.
  for (const auto& [key, value] : values)
    WritePrivateProfileStringA(vuelix::kSupportSection, key, value, vuelix::kProfileFile);
}

TEST(VersionText, ListsOnlyThePluginsThatAreThereNumberedInOrder) {
  Viewer_Env env;
  EXPECT_EQ(vuelix::plugin_list_text(), "\r\n\r\n the file list:");
  // Written in reverse of the expected order: zydgn comes out as 1 although its file is made
  // second, so the numbering doesn't follow creation. The content is just "x", so being there is
  // enough to be listed, and the .so on disk appears under a .dll name.
  env.dir().write("plugins/zyemf.so", "x");
  env.dir().write("plugins/zydgn.so", "x");
  EXPECT_EQ(vuelix::plugin_list_text(),
            "\r\n\r\n the file list:\r\n1.zydgn.dll ......ok\r\n2.zyemf.dll ......ok");
}

TEST(VersionText, ShowsVersionsFoldersAndTheViewsFiles) {
  Viewer_Env env;
  GX_Drawing drawing;
  // Gives the drawing an opened version without reading a file; 468 must come back in the text
  // beside the saving version 475.
  drawing.read_version(468);
  vuelix::Version_Source src;
  src.drawing = &drawing;
  src.document_name = cp("图纸.dwg");
  src.local_file = "/tmp/plan.dwg";
  const std::string text = vuelix::version_info_text(src);
  // The parts are searched for one by one, so the text between them is left open. The text is in
  // code page 936 and is turned into UTF-8 only for the failure message.
  for (const std::string& part :
       {cp("RELEASE版本"), cp("\r\n安装路径") + env.dir().file("plugins/"),
        cp("打开版本:468  \r\n保存版本:475"), cp("\r\n当前文件:图纸.dwg\r\n"),
        cp("\r\n图形文件:/tmp/plan.dwg\r\n\r\n the file list:")})
    EXPECT_NE(text.find(part), std::string::npos) << zy::cp936_to_utf8(part);
  EXPECT_EQ(text.find("[]"), std::string::npos);  // no note: no empty brackets
  // With a note set, the brackets follow the local file's path directly, with no space between.
  src.import_note = "2 RAY left out";
  EXPECT_NE(vuelix::version_info_text(src).find("/tmp/plan.dwg[2 RAY left out]"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so 0 means the text
  // begins with the version line and npos that it does not.
  EXPECT_EQ(
      text.rfind(
          std::string(get_version_info()) + " Ver" + std::to_string(get_version_no()) + "\r\n", 0),
      0u);

  // Without a drawing the versions read 0 and the kernel's own.
  EXPECT_NE(vuelix::version_info_text({}).find(cp("打开版本:0  \r\n保存版本:475")),
            std::string::npos);
}

// The text names the one kind of build this is, and in English each folder stands apart from
// its label.
TEST(VersionText, NamesTheBuildsKindAndSetsTheFoldersApart) {
  Viewer_Env env;
#ifdef NDEBUG
  // In each pair the first wording must appear and the second must not; entry 0 is for the Chinese
  // text, entry 1 for the English. The choice hangs on NDEBUG, so the tests and the viewer must be
  // built with the same setting.
  const std::pair<const char*, const char*> kind[] = {{"RELEASE版本", "开发版本"},
                                                      {"RELEASE version", "Development version"}};
#else
  const std::pair<const char*, const char*> kind[] = {{"开发版本", "RELEASE版本"},
                                                      {"Development version", "RELEASE version"}};
#endif
  const std::string chinese = vuelix::version_info_text({});
  EXPECT_NE(chinese.find(cp(kind[0].first)), std::string::npos);
  EXPECT_EQ(chinese.find(cp(kind[0].second)), std::string::npos);
  vuelix::Resource_Strings english;
  // Asserted before the language is switched, so a failed load ends the test with the strings
  // untouched.
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  vuelix::use_strings(vuelix::Language::english, &english);
  const std::string text = vuelix::version_info_text({});
  // Chinese is restored as soon as the text is taken, ahead of the checks, because the table is a
  // local of this test and the language would otherwise carry over into later tests.
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
  EXPECT_NE(text.find(kind[1].first), std::string::npos) << text;
  EXPECT_EQ(text.find(kind[1].second), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nInstallation folder: " + env.dir().file("plugins/")), std::string::npos)
      << text;
  // Only the leading slash is checked, since the fonts folder differs between machines.
  EXPECT_NE(text.find("\r\nFonts folder: /"), std::string::npos) << text;
}

TEST(VersionLinks, OpenOnlyWebAndMailAddressesThroughTheOpener) {
  dialog_test_app();
  Viewer_Env env;
  write_support({{"WEB", kWeb}, {"MAIL", kMail}});
  vuelix::CVersionDlg dlg(vuelix::Version_Source{});
  std::vector<QUrl> opened;
  // The opener only records the address, so no browser or mail program starts; returning true
  // reports the link as opened.
  dlg.set_opener([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.info_text().contains(QStringLiteral("the file list:")));

  CLinkStatic& web = dlg.web_link();
  EXPECT_EQ(web.text(),
            QString::fromLatin1(kWeb));  // an empty text shows the target
  EXPECT_EQ(web.toolTip(), web.url());
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kLinkColour));
  // The enter and leave events are sent by hand, so the hover colour doesn't depend on where the
  // real pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&web, &enter);
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kHoverColour));
  QTest::mouseClick(&web, Qt::LeftButton);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&web, &leave);
  // Read after the leave event, because the hover colour applies while the pointer is on the link.
  // The click has replaced the plain link colour with the visited one.
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kVisitedColour));
  QTest::mouseClick(&dlg.mail_link(), Qt::LeftButton);
  // Asserted, since the next lines index both entries.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(kWeb)));
  // The setting holds a bare address, so the mailto scheme is added on the way to the opener.
  EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));

  // Anything but a web or mail address is never handed on.
  CLinkStatic link(QStringLiteral("x"));
  link.set_opener([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  for (const char* target :
       {"file:///bin/sh", "/usr/bin/xterm", "javascript:alert(1)", "ftp://host/a", "http://",
        "mailto:", "smb://host/share", "calc.exe"}) {
    link.SetURL(QString::fromLatin1(target));
    EXPECT_FALSE(link.open()) << target;
  }
  // The scheme is matched whatever its case.
  link.SetURL(QStringLiteral("HTTPS://example.com/a?b=1"));
  EXPECT_TRUE(link.open());
  // Two clicks in the dialog, none of the eight refused targets and this last one make 3.
  EXPECT_EQ(opened.size(), 3u);
}

TEST(VersionText, AnImportedDrawingShowsItsFilesRelease) {
  Viewer_Env env;
  const std::string dwg = ZY_TEST_SOURCE_DIR "/fuzz/kit-dwg/corpus/line_2013.dwg";
  const std::string dxf = ZY_TEST_SOURCE_DIR "/examples/sample.dxf";
  EXPECT_EQ(vuelix::acad_file_version(dwg), 1027);
  EXPECT_EQ(vuelix::acad_file_version(dxf), 1015);
  // A file of another format and a missing file both give 0 rather than an error.
  EXPECT_EQ(vuelix::acad_file_version(env.dir().write("a.krx", "KRX")), 0);
  EXPECT_EQ(vuelix::acad_file_version(env.dir().file("missing.dwg")), 0);
  GX_Drawing drawing;
  vuelix::Version_Source src;
  src.drawing = &drawing;
  src.document_name = src.local_file = dwg;
  // The drawing has read no version of its own yet, so the number comes from the file at the local
  // path.
  EXPECT_NE(vuelix::version_info_text(src).find(cp("打开版本:1027  ")), std::string::npos);
  // A drawing with a kernel file version keeps it.
  drawing.read_version(468);
  EXPECT_NE(vuelix::version_info_text(src).find(cp("打开版本:468  ")), std::string::npos);
}

TEST(VersionDialog, TheHelpCommandFollowsTheFileShown) {
  dialog_test_app();
  Viewer_Env env;
  env.install_real_dwg_plugin();
  CVuelixCtrl ctrl;
  vuelix::Control_Widget control(ctrl);
  QString text;
  // The runner takes the place of showing the dialog, so nothing waits for a user. Another kind of
  // dialog would leave the text empty and fail the checks below.
  control.view().set_dialog_runner([&](QDialog& dlg) {
    if (auto* v = dynamic_cast<vuelix::CVersionDlg*>(&dlg)) text = v->info_text();
    return int(QDialog::Accepted);
  });
  const std::string dxf = ZY_TEST_SOURCE_DIR "/examples/sample.dxf";
  const std::string dwg = ZY_TEST_SOURCE_DIR "/fuzz/kit-dwg/corpus/line_2013.dwg";
  // Two files are opened in turn so that a name or release kept from the first would show up in
  // the text.
  ctrl.OpenFile(dxf);
  ctrl.OpenFile(dwg);
  control.view().on_command(vuelix::cmd::help_about);
  EXPECT_TRUE(text.contains(QString::fromStdString("当前文件:" + dwg))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("[]"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("打开版本:1027"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("sample.dxf")));
}

TEST(VersionDialog, LogoAndTheSupportDataFromTheSettings) {
  dialog_test_app();
  Viewer_Env env;
  {
    // Nothing configured: no support fields at all, and no link to follow.
    vuelix::CVersionDlg bare(vuelix::Version_Source{});
    // The dialog is never shown here, so isVisible would be false for every child; isHidden reads
    // the widget's own state.
    EXPECT_TRUE(bare.web_link().isHidden());
    EXPECT_TRUE(bare.mail_link().isHidden());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bare.contact(i)->isHidden());
  }
  // MAIL is left out on purpose: its link must stay hidden while the web link appears.
  write_support({{"WEB", kWeb}, {"PHONE", "+86 10 5555 0100"}, {"FAX", "+86 10 5555 0101"},
                 {"IM", "800012345"}});
  vuelix::CVersionDlg dlg(vuelix::Version_Source{});
  EXPECT_FALSE(dlg.web_link().isHidden());
  EXPECT_TRUE(dlg.mail_link().isHidden());
  // In the order of the contact fields: phone, fax, then IM.
  const char* numbers[] = {"+86 10 5555 0100", "+86 10 5555 0101", "800012345"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg.contact(i)->text(), QString::fromLatin1(numbers[i]));
    EXPECT_FALSE(dlg.contact(i)->isHidden());
  }
  auto* logo = dlg.findChild<QLabel*>(QStringLiteral("logo"));
  ASSERT_NE(logo, nullptr);
  const QImage img = logo->pixmap().toImage();
  EXPECT_EQ(img.size(), QSize(91, 33));
  int red = 0, blue = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Each comparison adds 0 or 1. Red needs a red part above 180 and blue one below 90, so no
      // pixel counts for both.
      red += c.red() > 180 && c.green() < 90;
      blue += c.blue() > 120 && c.red() < 90;
    }
  // Low bounds out of 91 x 33 = 3003 pixels: they show that both colours are drawn without fixing
  // the exact picture.
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 40);
}

}  // namespace
