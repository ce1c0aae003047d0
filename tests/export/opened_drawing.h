#pragma once

// What the tests of saves of an opened drawing share: a helper program's output and JSON, a
// file opened into an operation as the converter opens it, a save through export_acad_file
// and the note it left.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/import_driver.h"
#include "kernel/api/gx_make_api.h"
#include "kernel/entities/gx_line.h"
#include "platform/codec.h"
#include "tests/export/export_test_util.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace save_test {

// The notes are read in English.
inline const bool kEnglishNotes = [] {
  zy::set_ui_english(true);
  return true;
}();

inline bool have_ezdxf() {
  static const bool have = std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
  return have;
}

// A command's standard output, "failed: " before it when the command failed.
inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (::pclose(p) != 0) out = "failed: " + out;
  }
  return out;
}

inline QJsonObject json(const std::string& text) {
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  EXPECT_TRUE(d.isObject()) << text.substr(0, 2000);
  return d.object();
}

inline std::vector<std::string> strings(const QJsonValue& v) {
  std::vector<std::string> out;
  for (const QJsonValue& s : v.toArray()) out.push_back(s.toString().toStdString());
  return out;
}

inline std::string compact(const QJsonValue& v) {
  return QJsonDocument(v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray()))
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The tags a changed record (by its handle, in hex) has in a comparison's "tags".
inline std::string tags_of(const QJsonObject& diff, const std::string& handle) {
  return compact(diff["tags"].toObject()[QString::fromStdString(handle)].toArray());
}

inline std::string hex(uint64_t h) {
  char b[20];
  std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(h));
  return b;
}

}  // namespace save_test

class Opened_Drawing : public Export_Test {
 protected:
  // Reads `path` into `into`'s drawing as the converter does.
  bool open_into(GX_Operation& into, const std::string& path) {
    gx_set_active_operation(&into);
    std::string error;
    const std::string local = zy::utf8_to_cp936(path);
    const bool ok = zydwg::run_import(
        [&local](DrawingHostServices& s) { return zydwg::read_drawing_file(s, local); }, {}, &error);
    EXPECT_TRUE(ok) << path << ": " << error;
    gx_set_active_operation(&op);
    return ok;
  }
  // Into a fresh drawing of the test's operation.
  bool open(const std::string& path) {
    op.create_drawing("source");
    return open_into(op, path);
  }
  bool save(const std::string& path, int saveType = OdDb::kDxf, int version = OdDb::vAC23) {
    ui.clear();
    return zydwg::export_acad_file(zy::utf8_to_cp936(path).c_str(), saveType, 0, version, &op);
  }
  // Moves the end of the drawing's first line 100 along x; false when it has none.
  bool move_a_line() {
    for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next())
      if (auto* line = dynamic_cast<GX_Line*>(o)) {
        line->end(Zy_Pt(line->end().x + 100, line->end().y, line->end().z));
        return true;
      }
    return false;
  }
  // Moves every entity of model space by `by`, as one edit; false when there is none.
  bool move_all(const Zy_Vec& by) {
    Zy_Void_List all;
    for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next()) all.add(o);
    return all.size() > 0 && api_gx_translate_list(all, translate_transf(by));
  }
  std::string notes() const {
    std::string all;
    for (const auto& e : ui.entries()) all += e.text + "\n";
    return all;
  }
  Temp_Dir dir;
};
