// Update archives are signed, but the archive reader must not trust that: a leaked key or a
// reader fault would otherwise hand an attacker the program folder. Each input is installed
// over a scratch program folder; a failure must leave the folder as it was, a success may
// only have written inside it, and nothing beside the folder may change. The bytes are also
// read as a manifest, which must never pass under the harness's key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QByteArray>
#include <QString>

#include "client/signature.h"
#include "fuzz/fuzz_files.h"
#include "upgrader/core/zip_install.h"

namespace {

std::string read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  static const morvik::UpdateVerifier verifier(morvik::public_key_for(morvik::PrivateKey{}));
  if (verifier.read_manifest(bytes)) std::abort();

  static const std::filesystem::path root = zyfuzz::scratch_dir("update_archive");
  const std::filesystem::path app = root / "app", outside = root / "outside";
  std::error_code ec;
  std::filesystem::remove_all(app, ec);
  std::filesystem::create_directories(app / "data");
  std::filesystem::create_directories(outside);
  write(app / "Morvik", "old program");
  write(app / "data" / "netSet.dat", "old settings");
  write(outside / "sentinel", "untouched");

  morvik::ZipLimits limits;
  limits.max_total = limits.max_entry = 1 << 22;
  limits.max_entries = 200;
  const morvik::InstallResult r = morvik::install_archive(
      bytes, QString::fromStdString(app.string()), QByteArrayLiteral("QJW"), limits);

  if (read(outside / "sentinel") != "untouched") std::abort();
  for (const auto& e : std::filesystem::directory_iterator(root))
    if (e.path() != app && e.path() != outside) std::abort();
  if (std::filesystem::exists(app / ".upgrade-staging") ||
      std::filesystem::exists(app / ".upgrade-backup"))
    std::abort();
  if (!r.ok) {
    if (r.error.isEmpty() || read(app / "Morvik") != "old program" ||
        read(app / "data" / "netSet.dat") != "old settings")
      std::abort();
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(app);
         it != std::filesystem::recursive_directory_iterator(); ++it)
      ++n;
    if (n != 3) std::abort();
    return 0;
  }
  for (const QString& path : r.installed) {
    const std::filesystem::path p = app / path.toStdString();
    if (std::filesystem::is_symlink(p) || !std::filesystem::is_regular_file(p)) std::abort();
    const std::string rel = std::filesystem::relative(std::filesystem::canonical(p),
                                                      std::filesystem::canonical(app))
                                .string();
    if (rel.empty() || rel.rfind("..", 0) == 0) std::abort();
  }
  return 0;
}
