// The version dialog: its text with the drawing's versions, the file names and the plug-ins
// found, and its links, opened only through the injected opener and only for web and mail
// addresses.

#include <QTest>

#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/dialogs/version_dlg.h"
#include "zybase/zy_globals.h"

namespace {

using vuelix::CLinkStatic;

TEST(VersionText, ListsOnlyThePluginsThatAreThereNumberedInOrder) {
  Viewer_Env env;
  EXPECT_EQ(vuelix::plugin_list_text(), "\r\n\r\n the file list:");
  env.dir().write("plugins/zyemf.so", "x");
  env.dir().write("plugins/zydgn.so", "x");
  EXPECT_EQ(vuelix::plugin_list_text(),
            "\r\n\r\n the file list:\r\n1.zydgn.dll ......ok\r\n2.zyemf.dll ......ok");
}

TEST(VersionText, ShowsVersionsFoldersAndTheViewsFiles) {
  Viewer_Env env;
  GX_Drawing drawing;
  drawing.read_version(468);
  vuelix::Version_Source src;
  src.drawing = &drawing;
  src.document_name = cp("图纸.dwg");
  src.local_file = "/tmp/plan.dwg";
  const std::string text = vuelix::version_info_text(src);
  for (const std::string& part :
       {cp("RELEASE版本"), cp("\r\n安装路径") + env.dir().file("plugins/"),
        cp("打开版本:468  \r\n保存版本:475"), cp("\r\n当前文件:图纸.dwg[]"),
        cp("\r\n图形文件:/tmp/plan.dwg[]\r\n\r\n the file list:")})
    EXPECT_NE(text.find(part), std::string::npos) << zy::cp936_to_utf8(part);
  EXPECT_EQ(
      text.rfind(
          std::string(get_version_info()) + " Ver" + std::to_string(get_version_no()) + "\r\n", 0),
      0u);

  // Without a drawing the versions read 0 and the kernel's own.
  EXPECT_NE(vuelix::version_info_text({}).find(cp("打开版本:0  \r\n保存版本:475")),
            std::string::npos);
}

TEST(VersionLinks, OpenOnlyWebAndMailAddressesThroughTheOpener) {
  dialog_test_app();
  Viewer_Env env;
  vuelix::CVersionDlg dlg(vuelix::Version_Source{});
  std::vector<QUrl> opened;
  dlg.set_opener([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.info_text().contains(QStringLiteral("the file list:")));

  CLinkStatic& web = dlg.web_link();
  EXPECT_EQ(web.text(),
            QString::fromLatin1(vuelix::kSupportWeb));  // an empty text shows the target
  EXPECT_EQ(web.toolTip(), web.url());
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kLinkColour));
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&web, &enter);
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kHoverColour));
  QTest::mouseClick(&web, Qt::LeftButton);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&web, &leave);
  EXPECT_EQ(web.text_colour(), QColor::fromRgb(CLinkStatic::kVisitedColour));
  QTest::mouseClick(&dlg.mail_link(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(vuelix::kSupportWeb)));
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
  link.SetURL(QStringLiteral("HTTPS://example.com/a?b=1"));
  EXPECT_TRUE(link.open());
  EXPECT_EQ(opened.size(), 3u);
}

}  // namespace
