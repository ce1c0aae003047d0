// Read throughput (MB/s, objects/s) and peak memory of the DWG reader, on the largest R2000
// sample and on a large R2000 drawing made from it by repeating its model-space entities;
// beside each, the DXF reader reading a DXF of the same drawing; and on the 2004 to 2018
// samples of the same drawing. BM_DwgBesideDxf reads one large drawing both ways by turns.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/formats/kit_formats.h"
#include "bench/kit/peak_memory.h"
#include "exchange/kit/od_stream.h"

namespace {

const std::string kFixtures = std::string(ZY_SOURCE_ROOT) + "/tests/kit-dwg/fixtures/";

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> gunzip(const std::string& path) {
  std::vector<uint8_t> out;
  if (gzFile f = gzopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    gzclose(f);
  }
  return out;
}

// ---- A large drawing: the sample's model-space records copied under new handles ----

class BitWriter {
 public:
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes.push_back(0);
      if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits_ % 8));
      ++bits_;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  size_t bits_ = 0;
};

void putModularChar(std::vector<uint8_t>& out, int64_t v) {
  uint64_t m = uint64_t(v < 0 ? -v : v);
  while (m >= 0x40) {
    out.push_back(uint8_t(0x80 | (m & 0x7F)));
    m >>= 7;
  }
  out.push_back(uint8_t(m | (v < 0 ? 0x40 : 0)));
}

// A copy of the record at `offset` (an R2000 object) under `handle`: the handle field is
// rewritten and the bit count before the handles moved by the change in its length.
std::vector<uint8_t> recordCopy(const std::vector<uint8_t>& file, size_t offset, uint32_t handle) {
  DwgBitReader ms(file.data() + offset, file.size() - offset);
  const uint32_t size = ms.modularShort();
  DwgBitReader r(file.data() + offset + ms.bytePos(), size);
  BitWriter w;
  const uint32_t code = r.bits(2);  // the type, copied as it is coded
  w.put(code, 2);
  if (code == 0)
    w.put(r.bits(16), 16);
  else if (code == 1)
    w.put(r.bits(8), 8);
  const uint32_t bitsize = uint32_t(r.rawLong());
  const uint8_t head = r.rawChar();
  for (int i = 0; i < (head & 15); ++i) r.rawChar();
  const int newLen = handle > 0xFFFFFF ? 4 : handle > 0xFFFF ? 3 : handle > 0xFF ? 2 : 1;
  const int delta = newLen - (head & 15);
  const uint32_t nb = bitsize + uint32_t(8 * delta);
  for (int i = 0; i < 4; ++i) w.put((nb >> (8 * i)) & 0xFF, 8);
  w.put(uint32_t((head & 0xF0) | newLen), 8);
  for (int i = newLen - 1; i >= 0; --i) w.put((handle >> (8 * i)) & 0xFF, 8);
  for (size_t left = size_t(size) * 8 - r.bitPos(); left > 0;) {
    const int n = int(std::min<size_t>(left, 32));
    w.put(r.bits(n), n);
    left -= size_t(n);
  }
  std::vector<uint8_t> out;
  uint32_t newSize = uint32_t(w.bytes.size());
  do {  // modular short
    const uint16_t part = uint16_t(newSize & 0x7FFF);
    newSize >>= 15;
    const uint16_t word = uint16_t(part | (newSize ? 0x8000 : 0));
    out.push_back(uint8_t(word & 0xFF));
    out.push_back(uint8_t(word >> 8));
  } while (newSize);
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  const uint16_t crc = odDwgCrc16(0xC0C1, out.data(), out.size());
  out.push_back(uint8_t(crc & 0xFF));
  out.push_back(uint8_t(crc >> 8));
  return out;
}

// The sample with its model-space entities repeated `copies` times, with a new object map.
std::vector<uint8_t> makeLarge(const std::vector<uint8_t>& sample, int copies) {
  DwgFile file(sample.data(), sample.size());
  std::vector<DwgObjectLocation> map = file.objectMap();
  std::vector<size_t> entities;
  {
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, sample.data(), sample.size());
    (void)db;
  }
  for (const DwgObjectLocation& loc : map) {
    DwgBitReader r(sample.data() + loc.offset, sample.size() - size_t(loc.offset));
    r.modularShort();
    const int type = r.bitShort();
    // Lines, arcs, circles, texts, splines, ellipses and light polylines: self-contained.
    if (type == 1 || (type >= 17 && type <= 19) || type == 35 || type == 36 || type == 44 ||
        type == 77 ||
        (type >= 500 && file.classOf(type) && file.classOf(type)->dxfName == "LWPOLYLINE"))
      entities.push_back(size_t(loc.offset));
  }
  std::vector<uint8_t> out = sample;
  uint32_t next = uint32_t(map.back().handle) + 1;
  for (int c = 0; c < copies; ++c)
    for (size_t offset : entities) {
      std::vector<uint8_t> rec = recordCopy(sample, offset, next);
      map.push_back({next++, out.size()});
      out.insert(out.end(), rec.begin(), rec.end());
    }
  // The object map: sections of at most 2032 bytes, then an empty one.
  const size_t mapAt = out.size();
  size_t i = 0;
  while (i < map.size()) {
    std::vector<uint8_t> sec = {0, 0};
    uint64_t h = 0, o = 0;
    while (i < map.size() && sec.size() < 2020) {
      putModularChar(sec, int64_t(map[i].handle - h));
      putModularChar(sec, int64_t(map[i].offset) - int64_t(o));
      h = map[i].handle, o = map[i].offset;
      ++i;
    }
    sec[0] = uint8_t(sec.size() >> 8), sec[1] = uint8_t(sec.size() & 0xFF);
    const uint16_t crc = odDwgCrc16(0xC0C1, sec.data(), sec.size());
    sec.push_back(uint8_t(crc >> 8));
    sec.push_back(uint8_t(crc & 0xFF));
    out.insert(out.end(), sec.begin(), sec.end());
  }
  const uint8_t last[] = {0, 2};
  const uint16_t crc = odDwgCrc16(0xC0C1, last, 2);
  out.insert(out.end(), {0, 2, uint8_t(crc >> 8), uint8_t(crc & 0xFF)});
  // Point the map's locator at it and renew the header checksum.
  const uint32_t count = out[0x15] | out[0x16] << 8;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* p = out.data() + 25 + k * 9;
    if (p[0] != 2) continue;
    const uint32_t off = uint32_t(mapAt), len = uint32_t(out.size() - mapAt);
    std::memcpy(p + 1, &off, 4);
    std::memcpy(p + 5, &len, 4);
  }
  const size_t end = 25 + size_t(count) * 9;
  uint16_t h = odDwgCrc16(0, out.data(), end);
  h ^= count == 6 ? 0x8461 : count == 5 ? 0x3CC4 : count == 4 ? 0x8101 : 0xA598;
  out[end] = uint8_t(h & 0xFF), out[end + 1] = uint8_t(h >> 8);
  return out;
}

// The same drawing as DXF (written by the kit), for the DXF reader beside it.
std::vector<uint8_t> asDxf(const std::vector<uint8_t>& dwg) {
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, dwg.data(), dwg.size());
  OdMemoryStreamPtr s = OdMemoryStream::createNew(1 << 20);
  odRegisterKitFormats();
  db->writeFile(s.get(), OdDb::kDxf, OdDb::vAC23);
  return s->contents();
}

const std::vector<uint8_t>& drawing(int copies, bool dxf) {
  static std::map<std::pair<int, bool>, std::vector<uint8_t>> cache;
  const auto k = std::make_pair(copies, dxf);
  if (cache[k].empty()) {
    const std::vector<uint8_t> sample = fileBytes(kFixtures + "Leader_2000.dwg");
    if (!copies)
      cache[k] = dxf ? gunzip(kFixtures + "Leader_2007.dxf.gz") : sample;
    else
      cache[k] = dxf ? asDxf(drawing(copies, false)) : makeLarge(sample, copies);
  }
  return cache[k];
}

void BM_Read(benchmark::State& state, bool dxf) {
  const std::vector<uint8_t>& bytes = drawing(int(state.range(0)), dxf);
  size_t objects = 0;
  auto read = [&] {
    OdDbDatabasePtr db = dxf ? odDxfReadBuffer(nullptr, bytes.data(), bytes.size())
                             : odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    objects = db->numObjects();
    benchmark::DoNotOptimize(db.get());
  };
  state.counters["peak_rss_MB"] = peakMb(read);
  for (auto _ : state) read();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["objects_per_s"] =
      benchmark::Counter(double(objects) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = double(bytes.size()) / (1 << 20);
}

void BM_DwgRead(benchmark::State& s) { BM_Read(s, false); }
void BM_DxfReadSameDrawing(benchmark::State& s) { BM_Read(s, true); }
// 0: the sample as it is; 20000: its model space repeated 20000 times.
BENCHMARK(BM_DwgRead)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfReadSameDrawing)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same large drawing read as DWG and as DXF by turns (the machine's load changes less
// between neighbouring reads); the best of each and their ratio (goal: below 1).
void BM_DwgBesideDxf(benchmark::State& state) {
  const int copies = int(state.range(0));
  const std::vector<uint8_t>& dwg = drawing(copies, false);
  const std::vector<uint8_t>& dxf = drawing(copies, true);
  size_t objects = 0;
  auto read = [&](bool asDxf) {
    const std::vector<uint8_t>& bytes = asDxf ? dxf : dwg;
    const auto t0 = std::chrono::steady_clock::now();
    OdDbDatabasePtr db = asDxf ? odDxfReadBuffer(nullptr, bytes.data(), bytes.size())
                               : odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    objects = db->numObjects();
    db = nullptr;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double bestDwg = 1e9, bestDxf = 1e9;
  for (auto _ : state)
    for (int k = 0; k < 5; ++k) {
      bestDwg = std::min(bestDwg, read(false));
      bestDxf = std::min(bestDxf, read(true));
    }
  state.counters["objects"] = double(objects);
  state.counters["dwg_ms"] = bestDwg * 1e3;
  state.counters["dxf_ms"] = bestDxf * 1e3;
  state.counters["dwg_vs_dxf_time"] = bestDwg / bestDxf;
  state.counters["dwg_peak_MB"] = peakMb([&] { read(false); });
  state.counters["dxf_peak_MB"] = peakMb([&] { read(true); });
}
BENCHMARK(BM_DwgBesideDxf)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The largest sample of each later version (the same drawing as above, saved as 2004, 2007,
// 2010, 2013 and 2018; the 2010 one holds a little more): their paged, compressed sections
// are expanded before the objects are read; compare with BM_DwgRead/0 and
// BM_DxfReadSameDrawing/0.
void BM_DwgLaterRead(benchmark::State& state) {
  const std::vector<uint8_t> bytes =
      fileBytes(kFixtures + "Leader_" + std::to_string(state.range(0)) + ".dwg");
  size_t objects = 0;
  auto read = [&] {
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    objects = db->numObjects();
    benchmark::DoNotOptimize(db.get());
  };
  state.counters["peak_rss_MB"] = peakMb(read);
  for (auto _ : state) read();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["objects_per_s"] =
      benchmark::Counter(double(objects) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DwgLaterRead)
    ->Arg(2004)
    ->Arg(2007)
    ->Arg(2010)
    ->Arg(2013)
    ->Arg(2018)
    ->Unit(benchmark::kMillisecond);

}  // namespace
