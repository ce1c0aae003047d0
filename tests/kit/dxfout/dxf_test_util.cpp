/*
 * Moves DXF bytes to and from disk and hands a written file to a Python script through the shell.
 * The search for an interpreter runs once per process and its answer, possibly empty, is cached.
 * The audit command starts with that answer, so a caller has to check that it is not empty first.
 * The script's output comes back as text and is parsed as JSON.
 */
#include "tests/kit/dxfout/dxf_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace dxftest {

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

static std::string run(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // A process ended by a signal has no exit code, so it yields -1, as a failed start does.
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string ezdxfPython() {
  static const std::string found = [] {
    // The distribution's interpreter first: version managers may shadow it without ezdxf.
    for (const char* py : {"/usr/bin/python3", "python3"}) {
      int status = 0;
      run(std::string(py) + " -c 'import ezdxf' 2>/dev/null", status);
      if (status == 0) return std::string(py);
    }
    return std::string();
  }();
  return found;
}

QJsonObject audit(const std::filesystem::path& file, const std::vector<std::string>& headerVars,
                  bool& ok) {
  std::string cmd = ezdxfPython() + " " + ZY_DXF_AUDIT_SCRIPT + " '" + file.string() + "'";
  for (const std::string& v : headerVars) cmd += " " + v;
  int status = 0;
  // Error output is merged in, so a Python traceback appears in the failure message below.
  const std::string out = run(cmd + " 2>&1", status);
  QJsonParseError err;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &err);
  ok = status == 0 && doc.isObject();
  if (!doc.isObject()) {
    ADD_FAILURE() << "audit output is not JSON: " << out.substr(0, 2000);
    return {};
  }
  return doc.object();
}

}  // namespace dxftest
