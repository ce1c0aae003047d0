// MorvikUpgrade start-up: arguments, the archive and its signature. Extraction follows.

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "client/signature.h"
#include "client/settings.h"
#include "platform/codec.h"
#include "platform/ui_service.h"

namespace {

void message(const QString& text) {
  MessageBoxA(nullptr, zy::utf8_to_cp936(text.toStdString()).c_str(), "", MB_OK);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    message(QStringLiteral("请将下载的文件当参数带入"));
    return 1;
  }
  const QString folder = morvik::program_folder();
  // The archive is a bare name in our own folder; anything with a path is refused.
  const QString name = args[1];
  const QString archive = QDir(folder).filePath(name);
  if (name.contains(u'/') || name.contains(u'\\') || !QFileInfo::exists(archive)) {
    message(QStringLiteral("没有发现文件:") + archive);
    return 1;
  }
  auto verifier = morvik::UpdateVerifier::release();
  QString why;
  if (!verifier || !verifier->verify_file(archive, &why)) {
    message(why.isEmpty() ? QStringLiteral("This build has no update key.") : why);
    return 1;
  }
  return 0;
}
