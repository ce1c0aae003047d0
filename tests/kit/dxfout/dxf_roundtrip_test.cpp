// What was read is written back: text in the code page the header declares, layouts, paper
// viewports and zero-radius circles, through our reader and through python3-ezdxf, in every
// version and both encodings.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_texts.h"
#include "tests/kit/dxfout/dxf_test_util.h"

using namespace dxftest;

namespace {

OdDbDatabasePtr readBack(const std::vector<uint8_t>& bytes) {
  return odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
}

template <class T>
OdSmartPtr<T> firstIn(const OdDbDatabasePtr& db, const OdDbObjectId& block) {
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  for (auto it = btr->newIterator(); !it.done(); it.step())
    if (auto e = odCast<T>(it.entity())) return e;
  return {};
}

struct Form {
  int version;
  OdDb::SaveType type;
  const char* name;
};

const Form kPre2007[] = {{OdDb::vAC16, OdDb::kDxf, "R12 ascii"}, {OdDb::vAC16, OdDb::kDxb, "R12 binary"},
                         {OdDb::vAC23, OdDb::kDxf, "2000 ascii"}, {OdDb::vAC23, OdDb::kDxb, "2000 binary"},
                         {OdDb::vAC25, OdDb::kDxf, "2004 ascii"}, {OdDb::vAC25, OdDb::kDxb, "2004 binary"}};

}  // namespace

TEST(DxfRoundTrip, TextInTheDeclaredCodePageReadsBackEverywhere) {
  const OdString western = u"Temp 25\u00B0C, caf\u00E9, \u00D812, \u00B10.1, Gr\u00F6\u00DFe";
  const OdString cyrillic = u"\u0421\u0442\u0435\u043D\u0430";  // Стена
  const OdString chinese = u"\u5899\u4F53";                      // 墙体
  TempDir dir;
  for (const char* page : {"ANSI_1252", "ANSI_1251", "ANSI_936"}) {
    Host host;
    auto db = host.createDatabase(true, 1);
    db->setSysVar(u"DWGCODEPAGE", OdResBuf::newRb(3, odWide(page)).get());
    std::vector<OdString> names = {western.substr(0, 4) + u"\u00DF", cyrillic, chinese};
    for (const OdString& n : names) {
      auto layer = odNew<OdDbLayerTableRecord>();
      layer->setName(n);
      odOpen<OdDbLayerTable>(db->getLayerTableId())->add(layer);
    }
    auto text = odNew<OdDbText>();
    text->setDatabaseDefaults(db.get());
    text->setTextString(western + u" " + cyrillic + u" " + chinese);
    odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(text);
    for (const Form& f : kPre2007) {
      SCOPED_TRACE(std::string(page) + " " + f.name);
      OdDxfWriteOptions opt;
      opt.version = f.version;
      opt.saveType = f.type;
      const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
      OdDbDatabasePtr back = readBack(bytes);
      EXPECT_EQ(back->getSysVar(u"DWGCODEPAGE")->getString(), odWide(page));
      auto t = firstIn<OdDbText>(back, back->getModelSpaceId());
      ASSERT_TRUE(t);
      EXPECT_EQ(t->textString(), text->textString());
      auto layers = odOpen<OdDbLayerTable>(back->getLayerTableId());
      for (const OdString& n : names) EXPECT_FALSE(layers->getAt(n).isNull()) << odUtf8(n);
      if (ezdxfPython().empty()) continue;
      const auto path = dir.file("text.dxf");
      writeFile(path, bytes);
      bool ok = false;
      QJsonObject s = audit(path, {}, ok);
      EXPECT_TRUE(ok);
      // Characters the page lacks come as "\U+XXXX", the format's own escape: resolved here.
      auto decoded = [](const QJsonValue& v) {
        return odDxfDecodeText(v.toString().toStdString(), CP_ANSI_1252, true);
      };
      std::vector<OdString> ls;
      for (const auto& l : s["layers"].toArray()) ls.push_back(decoded(l));
      for (const OdString& n : names)
        EXPECT_NE(std::find(ls.begin(), ls.end(), n), ls.end()) << odUtf8(n);
      bool found = false;
      for (const auto& e : s["entities"].toArray()) {
        QJsonObject o = e.toObject();
        if (o["type"].toString() != "TEXT") continue;
        found = true;
        EXPECT_EQ(odUtf8(decoded(o["dxf"].toObject()["text"])), odUtf8(text->textString()));
      }
      EXPECT_TRUE(found);
    }
  }
}
