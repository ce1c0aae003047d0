#include "shell/bridge/bridge_script.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// The resource lives in a static library: it is registered by hand, once, at global scope.
static void init_bridge_resource() { Q_INIT_RESOURCE(bridge); }

namespace morvik {

QString bridge_script(const QString& origin) {
  static const QString script = [] {
    init_bridge_resource();
    QFile f(QStringLiteral(":/morvik/bridge.js"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }();
  // The origin goes in as a JSON string, so no character of it can end the literal.
  const QByteArray quoted = QJsonDocument(QJsonArray{origin}).toJson(QJsonDocument::Compact);
  QString s = script;
  s.replace(QStringLiteral("ORIGIN"), QString::fromUtf8(quoted.mid(1, quoted.size() - 2)));
  return s;
}

}  // namespace morvik
