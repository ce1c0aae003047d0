/*
 * Keeps one process-wide list of readers and one of writers, both guarded by a single mutex.
 * Registering replaces or appends by format name, while lookups search a copy taken under the
 * lock.
 */
#include "exchange/kit/db_file_formats.h"

#include <cstring>
#include <mutex>

namespace {

struct Registry {
  std::mutex lock;
  std::vector<OdDbFileReader> readers;
  std::vector<OdDbFileWriter> writers;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: files may be saved during teardown
  return *r;
}

template <class Entry>
void put(std::vector<Entry>& entries, const Entry& entry) {
  for (Entry& e : entries) {
    // Replacing in place keeps the format's position, and so its priority in lookups. Only the
    // pointer is stored, so the name must outlive the registry.
    if (std::strcmp(e.format, entry.format) == 0) {
      e = entry;
      return;
    }
  }
  entries.push_back(entry);
}

}  // namespace

void odDbRegisterReader(const OdDbFileReader& reader) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  put(r.readers, reader);
}

void odDbRegisterWriter(const OdDbFileWriter& writer) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  put(r.writers, writer);
}

std::optional<OdDbFileReader> odDbReaderFor(const uint8_t* data, size_t size) {
  // Iterates over a copy, so looksLike runs without the lock held and may itself use the registry.
  for (const OdDbFileReader& reader : odDbFileReaders())
    if (reader.looksLike(data, size)) return reader;
  return std::nullopt;
}

std::optional<OdDbFileWriter> odDbWriterFor(int saveType) {
  // Keeps the shift below within the bits of the mask.
  if (saveType < 0 || saveType >= 32) return std::nullopt;
  for (const OdDbFileWriter& writer : odDbFileWriters())
    if (writer.saveTypes & (1u << saveType)) return writer;
  return std::nullopt;
}

std::vector<OdDbFileReader> odDbFileReaders() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.readers;
}

std::vector<OdDbFileWriter> odDbFileWriters() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return r.writers;
}
