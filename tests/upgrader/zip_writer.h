/*
 * Keeps entries in memory and turns them into one archive image. Callers queue entries with add()
 * and then call bytes(), which walks the list once, writing each local header and body to one
 * buffer and the matching directory record to another, then joins the two and closes with the end
 * record. Checksum, sizes and flags are worked out once per entry and go into both places, so a
 * falsified value agrees with itself. Nothing random goes in, so repeated calls give equal bytes.
 */
#pragma once

// Builds ZIP archives for the tests, including the hostile ones no archiver would make.

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <vector>

struct Zip_Entry {
  QByteArray name;
  QByteArray data;
  std::uint32_t unix_mode = 0100644;  // 0: a DOS entry without a mode
  bool deflate = true;
  const char* password = "QJW";  // nullptr: not encrypted
  std::int64_t crc_delta = 0;    // added to the stored CRC
  // -1 means the real size; 0 counts as a false size of its own, because bytes() tests for >= 0.
  std::int64_t usize = -1;       // stored uncompressed size, when not the real one
};

class Zip_Writer {
 public:
  void add(const Zip_Entry& e) { entries_.push_back(e); }

  QByteArray bytes() const {
    QByteArray out, dir;
    for (const Zip_Entry& e : entries_) {
      const std::uint32_t crc =
          std::uint32_t(std::int64_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()),
                                           uInt(e.data.size()))) +
                        e.crc_delta);
      QByteArray body = e.deflate ? deflate_raw(e.data) : e.data;
      std::uint16_t flags = 0x800;
      if (e.password) {
        flags |= 1;
        // The check byte comes from the stored CRC, delta included, so the password still fits an
        // entry with a falsified CRC and the mismatch shows only once the data is unpacked.
        body = encrypt(body, e.password, std::uint8_t(crc >> 24));
      }
      const std::uint32_t usize =
          e.usize >= 0 ? std::uint32_t(e.usize) : std::uint32_t(e.data.size());
      // Taken before the local header is appended, as the directory record must point at that
      // header's first byte.
      const std::uint32_t offset = std::uint32_t(out.size());
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, flags);
      put16(out, e.deflate ? 8 : 0);
      put32(out, 0);
      put32(out, crc);
      put32(out, std::uint32_t(body.size()));
      put32(out, usize);
      put16(out, std::uint16_t(e.name.size()));
      put16(out, 0);
      out += e.name;
      out += body;

      put32(dir, 0x02014b50);
      // Host 3 marks Unix, which tells readers that the upper half of the external attributes
      // holds a mode; 0100644 is stored there as 0x81a40000.
      put16(dir, std::uint16_t(e.unix_mode ? (3 << 8) | 20 : 20));
      put16(dir, 20);
      put16(dir, flags);
      put16(dir, e.deflate ? 8 : 0);
      put32(dir, 0);
      put32(dir, crc);
      put32(dir, std::uint32_t(body.size()));
      put32(dir, usize);
      put16(dir, std::uint16_t(e.name.size()));
      put32(dir, 0);  // extra and comment lengths
      put32(dir, 0);  // disk and internal attributes
      put32(dir, e.unix_mode << 16);
      put32(dir, offset);
      dir += e.name;
    }
    const std::uint32_t dir_at = std::uint32_t(out.size());
    out += dir;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, std::uint16_t(entries_.size()));
    put16(out, std::uint16_t(entries_.size()));
    put32(out, std::uint32_t(dir.size()));
    put32(out, dir_at);
    put16(out, 0);
    return out;
  }

 private:
  static void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
  }
  static void put32(QByteArray& b, std::uint32_t v) {
    put16(b, std::uint16_t(v & 0xffff));
    put16(b, std::uint16_t(v >> 16));
  }
  static QByteArray deflate_raw(const QByteArray& in) {
    z_stream s{};
    // Negative window bits leave out the zlib header and trailer, which ZIP method 8 does not
    // have; deflateBound then sizes the buffer so that one Z_FINISH call is enough.
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&s, uLong(in.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
  }
  struct Keys {
    std::uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    static std::uint32_t crc(std::uint32_t c, std::uint8_t b) {
      c ^= b;
      for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
      return c;
    }
    void update(std::uint8_t p) {
      k0 = crc(k0, p);
      k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
      k2 = crc(k2, std::uint8_t(k1 >> 24));
    }
    std::uint8_t stream() const {
      std::uint32_t t = (k2 | 2) & 0xffff;
      return std::uint8_t((t * (t ^ 1)) >> 8);
    }
  };
  static QByteArray encrypt(const QByteArray& body, const char* password, std::uint8_t check) {
    Keys k;
    for (const char* p = password; *p; ++p) k.update(std::uint8_t(*p));
    QByteArray plain(11, 'h');
    plain.append(char(check));
    plain += body;
    QByteArray out;
    for (char c : plain) {
      out.append(char(std::uint8_t(c) ^ k.stream()));
      // The keys advance with the plain byte, after its stream byte is used; a reader recovers
      // that same byte and so stays in step.
      k.update(std::uint8_t(c));
    }
    return out;
  }

  std::vector<Zip_Entry> entries_;
};
