// Windows (16-bit) metafiles: converted to an enhanced metafile by playing their records
// into a metafile DC. Reads the optional placeable header; every record length and
// parameter count is checked against the bytes before use.

#include "platform/gdi/metafile.h"
#include "platform/codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zy::gdi;

namespace {

// Record functions (standard values).
enum : uint16_t {
  kMetaEof = 0x0000, kMetaSaveDc = 0x001E, kMetaSetBkMode = 0x0102, kMetaSetMapMode = 0x0103,
  kMetaSetRop2 = 0x0104, kMetaSetPolyFillMode = 0x0106, kMetaSetStretchBltMode = 0x0107,
  kMetaRestoreDc = 0x0127, kMetaSelectObject = 0x012D, kMetaSetTextAlign = 0x012E,
  kMetaDeleteObject = 0x01F0, kMetaSetBkColor = 0x0201, kMetaSetTextColor = 0x0209,
  kMetaSetWindowOrg = 0x020B, kMetaSetWindowExt = 0x020C, kMetaSetViewportOrg = 0x020D,
  kMetaSetViewportExt = 0x020E, kMetaLineTo = 0x0213, kMetaMoveTo = 0x0214,
  kMetaCreatePenIndirect = 0x02FA, kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC, kMetaPolygon = 0x0324, kMetaPolyline = 0x0325,
  kMetaExcludeClipRect = 0x0415, kMetaIntersectClipRect = 0x0416, kMetaEllipse = 0x0418,
  kMetaRectangle = 0x041B, kMetaSetPixel = 0x041F, kMetaTextOut = 0x0521,
  kMetaPolyPolygon = 0x0538, kMetaArc = 0x0817, kMetaPie = 0x081A, kMetaDibBitBlt = 0x0940,
  kMetaExtTextOut = 0x0A32, kMetaDibStretchBlt = 0x0B41, kMetaStretchDib = 0x0F43,
};
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Larger inputs are refused before any parsing; the limit is 256 MiB.
constexpr size_t kMaxWmfBytes = size_t(1) << 28;

// Walks the records of a 16-bit metafile and repeats each supported one as a GDI call on dc_. run
// checks a record's length and points p_ and np_ at its parameters, then play decodes them. The DC
// and the bytes are borrowed and must outlive the player; the objects in table_ are owned by it.
// Records refer to pens, brushes and fonts by their slot number in that table.
class WmfPlayer {
 public:
  // The object count comes from the file, so the table is capped at 4096 slots.
  WmfPlayer(HDC dc, const uint8_t* data, size_t size, uint16_t objects)
      : dc_(dc), d_(data), n_(size), table_(std::min<size_t>(objects, 4096), nullptr) {}
  // Deletes what the file created but did not delete. The caller must first select other objects
  // into the DC, as these may still be in use there.
  ~WmfPlayer() {
    for (HGDIOBJ o : table_)
      if (o) DeleteObject(o);
  }

  // Plays records from `off` to META_EOF; false on a malformed record.
  bool run(size_t off) {
    while (off + 6 <= n_) {
      // A record starts with its length in 16-bit words, counting its own 3-word header, then the
      // function number. A length of 5 means 10 bytes with 2 parameter words.
      uint32_t words;
      std::memcpy(&words, d_ + off, 4);
      uint16_t fn = w(off + 4);
      // A length under 3 would not cover the header, and 0 would keep the loop in place for ever.
      // The subtraction cannot wrap, since the loop condition holds off below n_.
      if (words < 3 || size_t(words) * 2 > n_ - off) return false;
      if (fn == kMetaEof) return true;
      p_ = d_ + off + 6;
      np_ = (size_t(words) - 3);  // parameter words
      play(fn);
      off += size_t(words) * 2;
    }
    // Running out of bytes before the end record counts as malformed.
    return false;
  }

 private:
  uint16_t w(size_t off) const { return uint16_t(d_[off] | (d_[off + 1] << 8)); }
  // Reads a signed parameter word of the current record without a bounds check, as do u and dw, so
  // has must be asked first.
  int16_t s(size_t i) const { return int16_t(p_[2 * i] | (p_[2 * i + 1] << 8)); }
  uint16_t u(size_t i) const { return uint16_t(s(i)); }
  // The low word comes first: words 0x5678 and 0x1234 give 0x12345678.
  uint32_t dw(size_t i) const { return uint32_t(u(i)) | (uint32_t(u(i + 1)) << 16); }
  bool has(size_t words) const { return np_ >= words; }

  void add(HGDIOBJ o) {
    // A new object takes the lowest free slot of the table.
    for (auto& slot : table_)
      if (!slot) {
        slot = o;
        return;
      }
    // With the table full the new object is deleted at once, as nothing could refer to it.
    if (o) DeleteObject(o);
  }

  std::vector<POINT> pts(size_t first, size_t count) const {
    std::vector<POINT> v;
    // Returns an empty list when the record is too short for count points; callers detect this
    // from the size.
    if (first + 2 * count > np_) return v;
    for (size_t i = 0; i < count; ++i) v.push_back(POINT{s(first + 2 * i), s(first + 2 * i + 1)});
    return v;
  }

  // Draws a packed bitmap that starts at parameter word `first`: header, colour table, then
  // pixels. The caller must have checked that the record reaches `first`. A bitmap that fails a
  // check is skipped and playing goes on.
  void dib(size_t first, int x, int y, int w, int h, int xs, int ys, int ws, int hs, DWORD rop) {
    size_t bytes = (np_ - first) * 2;
    const uint8_t* bi = p_ + 2 * first;
    if (bytes < sizeof(BITMAPINFOHEADER)) return;
    BITMAPINFOHEADER hd;
    std::memcpy(&hd, bi, sizeof hd);
    if (hd.biSize < sizeof hd || hd.biSize > bytes || hd.biWidth <= 0 || hd.biBitCount == 0) return;
    // Depths up to 8 bits have a colour table, with a used count of 0 meaning the full one: 256
    // entries at 8 bits, 2 at 1 bit.
    size_t colors = hd.biBitCount <= 8 ? (hd.biClrUsed ? hd.biClrUsed : (1u << hd.biBitCount)) : 0;
    if (colors > 256) return;
    size_t head = hd.biSize + colors * 4;
    // Rows are padded to 32 bits. A width of 10 at 24 bits is 240 bits, which gives 8 units of 4,
    // so 32 bytes.
    int64_t stride = ((int64_t(hd.biWidth) * hd.biBitCount + 31) / 32) * 4;
    // Divide rather than multiply: a hostile width, depth and height overflow the product.
    if (head > bytes || std::abs(int64_t(hd.biHeight)) > int64_t(bytes - head) / stride) return;
    std::vector<uint8_t> info(bi, bi + head);
    // The header copy is widened with zeros to hold 256 colours, so looking up an index beyond a
    // short table still reads inside this buffer.
    info.resize(std::max(info.size(), sizeof(BITMAPINFOHEADER) + 256 * 4), 0);
    StretchDIBits(dc_, x, y, w, h, xs, ys, ws, hs, bi + head,
                  reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, rop);
  }

  void text(int x, int y, UINT opts, const RECT* r, const uint8_t* str, size_t len,
            const INT* dx = nullptr) {
    ExtTextOutA(dc_, x, y, opts, r, reinterpret_cast<const char*>(str), UINT(len), dx);
  }

  // Parameters mostly lie in the reverse order of the GDI call's arguments, so y comes before x
  // and the last argument is at word 0. Records too short for their function, and functions not
  // listed, are skipped without ending playback.
  void play(uint16_t fn) {
    switch (fn) {
      case kMetaSaveDc: SaveDC(dc_); break;
      case kMetaRestoreDc: if (has(1)) RestoreDC(dc_, s(0)); break;
      case kMetaSetBkMode: if (has(1)) SetBkMode(dc_, s(0)); break;
      case kMetaSetMapMode: if (has(1)) SetMapMode(dc_, s(0)); break;
      case kMetaSetRop2: if (has(1)) SetROP2(dc_, s(0)); break;
      case kMetaSetPolyFillMode: if (has(1)) SetPolyFillMode(dc_, s(0)); break;
      case kMetaSetStretchBltMode: if (has(1)) SetStretchBltMode(dc_, s(0)); break;
      case kMetaSetTextAlign: if (has(1)) SetTextAlign(dc_, u(0)); break;
      case kMetaSetBkColor: if (has(2)) SetBkColor(dc_, dw(0)); break;
      case kMetaSetTextColor: if (has(2)) SetTextColor(dc_, dw(0)); break;
      case kMetaSetWindowOrg: if (has(2)) SetWindowOrgEx(dc_, s(1), s(0), nullptr); break;
      case kMetaSetWindowExt: if (has(2)) SetWindowExtEx(dc_, s(1), s(0), nullptr); break;
      case kMetaSetViewportOrg: if (has(2)) SetViewportOrgEx(dc_, s(1), s(0), nullptr); break;
      case kMetaSetViewportExt: if (has(2)) SetViewportExtEx(dc_, s(1), s(0), nullptr); break;
      case kMetaMoveTo: if (has(2)) MoveToEx(dc_, s(1), s(0), nullptr); break;
      case kMetaLineTo: if (has(2)) LineTo(dc_, s(1), s(0)); break;
      case kMetaRectangle: if (has(4)) Rectangle(dc_, s(3), s(2), s(1), s(0)); break;
      case kMetaEllipse: if (has(4)) Ellipse(dc_, s(3), s(2), s(1), s(0)); break;
      case kMetaArc:
        if (has(8)) Arc(dc_, s(7), s(6), s(5), s(4), s(3), s(2), s(1), s(0));
        break;
      case kMetaPie:
        if (has(8)) Pie(dc_, s(7), s(6), s(5), s(4), s(3), s(2), s(1), s(0));
        break;
      case kMetaIntersectClipRect: if (has(4)) IntersectClipRect(dc_, s(3), s(2), s(1), s(0)); break;
      case kMetaExcludeClipRect: if (has(4)) ExcludeClipRect(dc_, s(3), s(2), s(1), s(0)); break;
      // The colour takes words 0 and 1, so y and x follow at words 2 and 3.
      case kMetaSetPixel: if (has(4)) SetPixelV(dc_, s(3), s(2), dw(0)); break;
      case kMetaPolyline:
      case kMetaPolygon:
        if (has(1)) {
          // Points are stored x first, unlike the reversed arguments of other records.
          auto v = pts(1, u(0));
          // Also catches the empty list that pts returns for a truncated record.
          if (v.size() < 2) break;
          if (fn == kMetaPolyline) Polyline(dc_, v.data(), int(v.size()));
          else Polygon(dc_, v.data(), int(v.size()));
        }
        break;
      case kMetaPolyPolygon:
        if (has(1)) {
          size_t polys = u(0);
          // The counts must be known to lie in the record before they are read. With 2 polygons of
          // 3 and 4 points, the points start at word 3 and need 14 words, so the record must hold
          // 17.
          if (!has(1 + polys)) break;
          std::vector<INT> counts;
          size_t total = 0;
          for (size_t i = 0; i < polys; ++i) {
            counts.push_back(u(1 + i));
            total += counts.back();
          }
          auto v = pts(1 + polys, total);
          // A size mismatch means the points were cut short; the counts would then send
          // PolyPolygon past the end of v.
          if (v.size() != total || polys == 0) break;
          PolyPolygon(dc_, v.data(), counts.data(), int(polys));
        }
        break;
      case kMetaTextOut:
        if (has(1)) {
          // The string is padded to a whole word and the position follows it. A length of 5 takes
          // words 1 to 3, with y at word 4 and x at word 5.
          size_t len = u(0), words = (len + 1) / 2;
          if (!has(1 + words + 2)) break;
          text(s(1 + words + 1), s(1 + words), 0, nullptr, p_ + 2, len);
        }
        break;
      case kMetaExtTextOut:
        if (has(4)) {
          int y = s(0), x = s(1);
          size_t len = u(2);
          UINT opts = u(3);
          size_t at = 4;
          RECT r{};
          // The rectangle is in the record only when one of these flags is set; otherwise the
          // string starts right at word 4.
          bool with_rect = opts & (ETO_OPAQUE | ETO_CLIPPED);
          if (with_rect) {
            if (!has(8)) break;
            r = RECT{s(4), s(5), s(6), s(7)};
            at = 8;
          }
          const size_t text_words = (len + 1) / 2;
          if (!has(at + text_words)) break;
          // The per-byte advances are optional: present when the record holds them all.
          std::vector<INT> dx;
          // Without a rectangle, 3 bytes of text take words 4 and 5, and the advances words 6 to
          // 8. A record shorter than 9 words is then drawn with the font's own advances.
          if (has(at + text_words + len)) {
            dx.resize(len);
            for (size_t i = 0; i < len; ++i) dx[i] = s(at + text_words + i);
          }
          text(x, y, opts & (ETO_OPAQUE | ETO_CLIPPED), with_rect ? &r : nullptr, p_ + 2 * at, len,
               dx.empty() ? nullptr : dx.data());
        }
        break;
      case kMetaCreatePenIndirect:
        // Word 1 is the pen width; word 2 is not used and the colour starts at word 3.
        if (has(5)) add(CreatePen(s(0), s(1), dw(3)));
        break;
      case kMetaCreateBrushIndirect:
        if (has(4)) {
          LOGBRUSH lb{u(0), dw(1), u(3)};
          // Styles other than these three would need data that is not in this short form, so they
          // fall back to a solid brush of the given colour.
          if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
          add(CreateBrushIndirect(&lb));
        }
        break;
      case kMetaCreateFontIndirect:
        if (has(9)) {
          LOGFONTA lf;
          lf.lfHeight = s(0);
          lf.lfWidth = s(1);
          lf.lfEscapement = s(2);
          lf.lfOrientation = s(3);
          lf.lfWeight = s(4);
          read_logfont_bytes(p_ + 10, lf);
          // Nine words are 18 bytes, where the face name begins, so has(9) keeps this subtraction
          // from wrapping. A 12-word record leaves 6 bytes for the name; a longer one is cut to
          // leave room for the terminator.
          size_t room = std::min<size_t>(LF_FACESIZE - 1, np_ * 2 - 18);
          std::memcpy(lf.lfFaceName, p_ + 18, room);
          lf.lfFaceName[room] = 0;
          add(CreateFontIndirectA(&lf));
        }
        break;
      case kMetaSelectObject:
        // An index outside the table or an empty slot leaves the current selection as it is.
        if (has(1) && u(0) < table_.size() && table_[u(0)]) SelectObject(dc_, table_[u(0)]);
        break;
      case kMetaDeleteObject:
        if (has(1) && u(0) < table_.size() && table_[u(0)]) {
          DeleteObject(table_[u(0)]);
          // Clearing the slot lets add reuse it and keeps the destructor from deleting the object
          // twice.
          table_[u(0)] = nullptr;
        }
        break;
      case kMetaStretchDib:
        if (has(11))
          dib(11, s(10), s(9), s(8), s(7), s(6), s(5), s(4), s(3), dw(0));
        break;
      case kMetaDibStretchBlt:
        if (has(10))
          dib(10, s(9), s(8), s(7), s(6), s(5), s(4), s(3), s(2), dw(0));
        break;
      case kMetaDibBitBlt:
        // This record has one size for both sides, so words 5 and 4 serve as the width and height
        // of the destination and of the source.
        if (has(8)) dib(8, s(7), s(6), s(5), s(4), s(3), s(2), s(5), s(4), dw(0));
        break;
      default: break;  // palettes, escapes and the rest are not needed for drawing
    }
  }

  HDC dc_;
  const uint8_t* d_;
  size_t n_;
  // Parameters of the record being played, set by run before each play; np_ counts them in words.
  const uint8_t* p_ = nullptr;
  size_t np_ = 0;
  std::vector<HGDIOBJ> table_;
};

// The picture's logical box: the placeable header's, else the first window origin and
// extent records.
bool logical_box(const uint8_t* d, size_t n, size_t off, QRect* box) {
  POINT org{0, 0};
  SIZE ext{0, 0};
  while (off + 6 <= n) {
    uint32_t words;
    std::memcpy(&words, d + off, 4);
    uint16_t fn = uint16_t(d[off + 4] | (d[off + 5] << 8));
    // The same length check as in run, but here a malformed record merely ends the search and what
    // was found so far is used.
    if (words < 3 || size_t(words) * 2 > n - off || fn == kMetaEof) break;
    auto s = [&](int i) { return int16_t(d[off + 6 + 2 * i] | (d[off + 7 + 2 * i] << 8)); };
    // Five words are the 3-word header plus the two parameters, y first.
    if (words >= 5 && fn == kMetaSetWindowOrg) org = POINT{s(1), s(0)};
    if (words >= 5 && fn == kMetaSetWindowExt) ext = SIZE{s(1), s(0)};
    off += size_t(words) * 2;
  }
  // A zero extent gives no usable box, so the caller falls back to a default one.
  if (ext.cx == 0 || ext.cy == 0) return false;
  *box = QRect(QPoint(org.x, org.y), QSize(ext.cx, ext.cy)).normalized();
  return true;
}

}  // namespace

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref, const METAFILEPICT* pict) {
  if (!data || size < 18 || size > kMaxWmfBytes) return nullptr;
  size_t off = 0;
  QRect box;
  int inch = 0;
  uint32_t key;
  std::memcpy(&key, data, 4);
  if (key == kPlaceableKey) {
    // The placeable header takes 22 bytes and the standard header 18 more.
    if (size < 22 + 18) return nullptr;
    auto s = [&](int at) { return int16_t(data[at] | (data[at + 1] << 8)); };
    // QRect's right and bottom are inclusive, hence the 1 taken off: edges 0 and 1000 give a width
    // of 1000.
    box = QRect(QPoint(s(6), s(8)), QPoint(s(10) - 1, s(12) - 1)).normalized();
    inch = uint16_t(s(14));
    off = 22;
  }
  uint16_t type = uint16_t(data[off] | (data[off + 1] << 8));
  uint16_t header_words = uint16_t(data[off + 2] | (data[off + 3] << 8));
  // The header length is in words, so 9 matches the 18 bytes skipped below.
  if ((type != 1 && type != 2) || header_words != 9) return nullptr;
  uint16_t objects = uint16_t(data[off + 10] | (data[off + 11] << 8));
  size_t records = off + 18;
  if (box.isEmpty() && !logical_box(data, size, records, &box)) box = QRect(0, 0, 1000, 1000);
  // Logical units to pixels: the placeable header's units per inch, else one to one,
  // keeping the larger side under 4096 pixels.
  double scale = inch > 0 ? 96.0 / inch : 1.0;
  // At 1440 units per inch, a box 14400 wide scales by 1/15 to 960 pixels. With no units given, a
  // box 10000 wide would pass the limit, so its scale becomes 0.4096.
  double big = std::max(box.width(), box.height()) * scale;
  if (big > 4096) scale *= 4096 / big;
  QSize px(std::max(1, int(std::lround(box.width() * scale))),
           std::max(1, int(std::lround(box.height() * scale))));
  // The frame is in hundredths of a millimetre, 2540 to the inch, at 96 pixels per inch: 960
  // pixels give 25400.
  RECT frame{0, 0, LONG(std::lround(px.width() * 2540.0 / 96)), LONG(std::lround(px.height() * 2540.0 / 96))};
  HDC dc = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
  if (!dc) return nullptr;
  // Anisotropic mode comes first so that the extents set below define the scale, each axis on its
  // own. Records in the file may change this mapping as they play.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, box.left(), box.top(), nullptr);
  SetWindowExtEx(dc, box.width(), box.height(), nullptr);
  SetViewportExtEx(dc, px.width(), px.height(), nullptr);
  bool ok;
  {
    WmfPlayer player(dc, data, size, objects);
    ok = player.run(records);
    // Objects the file left selected go back to stock ones before the table is freed.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
  }
  // Closed even after a failed run, as this ends the DC and yields the handle through which the
  // partial picture is deleted.
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  if (!ok && emf) {
    DeleteEnhMetaFile(emf);
    return nullptr;
  }
  return emf;
}
