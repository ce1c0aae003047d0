// Enhanced metafiles: the recorder behind metafile DCs, the byte image, and playback onto
// any DC. Playback maps the metafile's frame onto the target rectangle and re-issues each
// record as the GDI call it came from; sizes and counts in the bytes are checked against
// the record and the image before use.

#include "platform/gdi/metafile.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/paths.h"

#include <QFile>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zy::gdi {

namespace {

// 256 MiB. It bounds the recorded body in put_record, the whole image in valid_emf and the file
// size in GetEnhMetaFileA.
constexpr size_t kMaxMetafileBytes = size_t(1) << 28;
constexpr int kScreenDpi = 96;

void put32(std::vector<uint8_t>& v, uint32_t x) {
  uint8_t b[4];
  std::memcpy(b, &x, 4);
  v.insert(v.end(), b, b + 4);
}

// Appends type, size and payload to the body. The size counts the 8 header bytes and the zero
// padding that keeps each record on a 4-byte boundary, as valid_emf demands: a 5-byte payload is
// padded to 8 and gives size 16. A record that would pass the limit is left out whole and not
// counted, so the chain of sizes stays intact.
void put_record(MetaRecorder& m, DWORD type, const std::vector<uint8_t>& payload) {
  size_t size = 8 + ((payload.size() + 3) & ~size_t(3));
  if (m.body.size() + size > kMaxMetafileBytes) return;  // keep the image bounded
  put32(m.body, type);
  put32(m.body, uint32_t(size));
  m.body.insert(m.body.end(), payload.begin(), payload.end());
  m.body.resize(m.body.size() + (size - 8 - payload.size()), 0);
  ++m.records;
}

// Gives 16 bytes, four words in device units, rounded outward with floor and ceil. Whatever a
// caller appends next is therefore word 4 of the payload, which is where Player looks for counts.
// With no points all four words are 0.
std::vector<uint8_t> bounds_bytes(const Dc& dc, const POINT* pts, int n) {
  std::vector<uint8_t> v;
  QRectF r;
  for (int i = 0; i < n; ++i) {
    QPointF d = dc.to_device(pts[i].x, pts[i].y);
    r = i ? r.united(QRectF(d, QSizeF(0, 0))) : QRectF(d, QSizeF(0, 0));
  }
  put32(v, uint32_t(int32_t(std::floor(r.left()))));
  put32(v, uint32_t(int32_t(std::floor(r.top()))));
  put32(v, uint32_t(int32_t(std::ceil(r.right()))));
  put32(v, uint32_t(int32_t(std::ceil(r.bottom()))));
  return v;
}

}  // namespace

// For records that are nothing but 32-bit words. The DC must have a recorder, since dc.meta is
// dereferenced unchecked here and in the other meta_ functions.
void meta_emit(Dc& dc, DWORD type, std::initializer_list<int32_t> values) {
  std::vector<uint8_t> p;
  for (int32_t v : values) put32(p, uint32_t(v));
  put_record(*dc.meta, type, p);
}

// Grows the recorder's device-pixel bounds, one 1x1 pixel per point. CloseEnhMetaFile takes the
// header's bounds from them and, when the caller gave no frame, the frame too, so a drawing call
// that skipped this would not count towards the picture's size.
void meta_touch(Dc& dc, const POINT* pts, int n) {
  for (int i = 0; i < n; ++i) {
    QPointF d = dc.to_device(pts[i].x, pts[i].y);
    QRect px(int(std::floor(d.x())), int(std::floor(d.y())), 1, 1);
    dc.meta->bounds = dc.meta->bounds.isNull() ? px : dc.meta->bounds.united(px);
  }
}

// Bounds go out in device units but the points stay logical, because playback applies the recorded
// mapping itself. Three points make 16 + 4 + 24 = 44 payload bytes, a 52-byte record.
void meta_points(Dc& dc, DWORD type, const POINT* pts, int n) {
  meta_touch(dc, pts, n);
  std::vector<uint8_t> p = bounds_bytes(dc, pts, n);
  put32(p, uint32_t(n));
  for (int i = 0; i < n; ++i) {
    put32(p, uint32_t(pts[i].x));
    put32(p, uint32_t(pts[i].y));
  }
  put_record(*dc.meta, type, p);
}

// The layout is bounds, number of polygons, total points, the counts, then all points in one run.
// For counts 3 and 4 the total is 7, and playback drops the record if the counts do not add up to
// that total.
void meta_poly_points(Dc& dc, DWORD type, const POINT* pts, const uint32_t* counts, int polys) {
  uint32_t total = 0;
  for (int i = 0; i < polys; ++i) total += counts[i];
  meta_touch(dc, pts, int(total));
  std::vector<uint8_t> p = bounds_bytes(dc, pts, int(total));
  put32(p, uint32_t(polys));
  put32(p, total);
  for (int i = 0; i < polys; ++i) put32(p, counts[i]);
  for (uint32_t i = 0; i < total; ++i) {
    put32(p, uint32_t(pts[i].x));
    put32(p, uint32_t(pts[i].y));
  }
  put_record(*dc.meta, type, p);
}

// Returns the number by which later records name the object. A stock object needs no creation
// record: its number is the stock index with the high bit set, which Player::object turns back.
// Any other object gets its creation record at first use and the same number from then on.
uint32_t meta_handle(Dc& dc, const std::shared_ptr<Object>& obj, int stock_index) {
  if (obj->stock) return 0x80000000u | uint32_t(stock_index);
  auto& m = *dc.meta;
  auto it = m.handles.find(obj.get());
  if (it != m.handles.end()) return it->second;
  uint32_t ih = m.next_handle++;
  m.handles[obj.get()] = ih;
  // The map is keyed by address, so the recorder holds a reference: if the object were freed, a
  // new one at the same address would be taken for it and get its number.
  m.keep.push_back(obj);
  std::vector<uint8_t> p;
  put32(p, ih);
  if (obj->kind == Kind::Pen) {
    auto* pen = static_cast<Pen*>(obj.get());
    if (pen->extended) {
      // EXTCREATEPEN: offBmi, cbBmi, offBits, cbBits, then the pen without style entries.
      for (int i = 0; i < 4; ++i) put32(p, 0);
      put32(p, uint32_t(pen->style | pen->cap | pen->join | (pen->geometric ? PS_GEOMETRIC : 0)));
      put32(p, uint32_t(pen->width));
      put32(p, pen->is_null() ? BS_NULL : BS_SOLID);
      put32(p, pen->color);
      put32(p, 0);
      put32(p, 0);
      put_record(m, kEmrExtCreatePen, p);
    } else {
      put32(p, uint32_t(pen->style));
      put32(p, uint32_t(pen->width));
      put32(p, 0);
      put32(p, pen->color);
      put_record(m, kEmrCreatePen, p);
    }
  } else if (obj->kind == Kind::Brush) {
    auto* b = static_cast<Brush*>(obj.get());
    // Pattern brushes are recorded by their average colour's solid stand-in.
    put32(p, b->style == BS_PATTERN ? BS_SOLID : b->style);
    // A pattern brush gives the colour of its pattern's pixel at (0, 0); the other styles keep
    // their own colour and hatch.
    put32(p, b->style == BS_PATTERN ? colorref_of(b->pattern->get(0, 0)) : b->color);
    put32(p, uint32_t(b->hatch));
    put_record(m, kEmrCreateBrushIndirect, p);
  } else if (obj->kind == Kind::Font) {
    const LOGFONTA& lf = static_cast<Font*>(obj.get())->lf;
    // The font record is fixed in size: the number, five longs and eight single bytes fill 32
    // bytes, then 32 UTF-16 units fill 64. Playback asks for exactly these 96 and finds the face
    // name at byte 32.
    for (LONG v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight})
      put32(p, uint32_t(v));
    for (BYTE b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                   lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
      p.push_back(b);
    std::u16string face = zy::cp936_to_utf16(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
    // Pads a short name with zeros and cuts a long one; the next line then makes sure that the
    // last unit is a terminator.
    face.resize(LF_FACESIZE, u'\0');
    face[LF_FACESIZE - 1] = 0;
    for (char16_t c : face) {
      p.push_back(uint8_t(c));
      p.push_back(uint8_t(c >> 8));
    }
    put_record(m, kEmrExtCreateFontIndirectW, p);
  }
  return ih;
}

// Writes text as UTF-16 with optional advances. When given, `dx` must hold one entry per UTF-16
// unit of `text`, not per character or per code page byte. The rectangle is written as zeros when
// absent, and playback uses it only if the options ask for an opaque or clipped rectangle.
void meta_text(Dc& dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text,
               const INT* dx) {
  POINT ref{x, y};
  meta_touch(dc, &ref, 1);
  std::vector<uint8_t> p = bounds_bytes(dc, &ref, 1);
  put32(p, 1);  // compatible graphics mode
  float one = 1.0f;
  uint32_t f;
  std::memcpy(&f, &one, 4);
  put32(p, f);
  put32(p, f);
  const uint32_t n = uint32_t(text.size());
  // Offsets count from the start of the record, so they include the 8 header bytes that are not in
  // the payload: 8 + 68 bytes of fixed fields = 76. Three characters take 6 bytes, padded to 8,
  // which puts the advances at 84. The padding loop below must agree with this rounding.
  const uint32_t off_string = 76;
  const uint32_t off_dx = off_string + ((n * 2 + 3) & ~3u);
  put32(p, uint32_t(x));
  put32(p, uint32_t(y));
  put32(p, n);
  put32(p, off_string);
  put32(p, options);
  RECT r = rect ? *rect : RECT{};
  for (LONG v : {r.left, r.top, r.right, r.bottom}) put32(p, uint32_t(v));
  // Offset 0 tells text_advances that there are none, and the target font's own spacing is used.
  put32(p, dx ? off_dx : 0);
  for (char16_t c : text) {
    p.push_back(uint8_t(c));
    p.push_back(uint8_t(c >> 8));
  }
  while ((p.size() + 8) % 4) p.push_back(0);
  if (dx)
    for (uint32_t i = 0; i < n; ++i) put32(p, uint32_t(dx[i]));
  put_record(*dc.meta, kEmrExtTextOutW, p);
}

// Writes an image as header and colour table, then bits. The colour use is fixed to
// DIB_RGB_COLORS, so `info` must carry real colours and not palette indices. Source rectangle and
// destination size are stored apart, which lets playback scale the image.
void meta_dib(Dc& dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
              const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
              DWORD rop) {
  POINT corners[2] = {{x, y}, {x + w, y + h}};
  meta_touch(dc, corners, 2);
  std::vector<uint8_t> p = bounds_bytes(dc, corners, 2);
  // From the start of the record, as for text: 8 + 72 fixed bytes = 80 for the header. With a
  // 44-byte header the bits begin at 124; an odd size is rounded up, and the padding before the
  // bits matches it.
  const uint32_t off_bmi = 80, off_bits = off_bmi + uint32_t((info_size + 3) & ~size_t(3));
  for (int v : {x, y, xs, ys, ws, hs}) put32(p, uint32_t(v));
  put32(p, off_bmi);
  put32(p, uint32_t(info_size));
  put32(p, off_bits);
  put32(p, uint32_t(bits_size));
  put32(p, DIB_RGB_COLORS);
  put32(p, rop);
  put32(p, uint32_t(w));
  put32(p, uint32_t(h));
  auto* ib = reinterpret_cast<const uint8_t*>(info);
  p.insert(p.end(), ib, ib + info_size);
  while ((p.size() + 8) % 4) p.push_back(0);
  auto* bb = static_cast<const uint8_t*>(bits);
  p.insert(p.end(), bb, bb + bits_size);
  put_record(*dc.meta, kEmrStretchDiBits, p);
}

// A null region and an empty one differ. Null writes a region size of 0, which playback takes as
// removing the clip; an empty region writes the 32-byte header with no rectangles, which plays as
// a clip that lets nothing through.
void meta_clip(Dc& dc, const QRegion* rgn) {
  std::vector<uint8_t> p;
  if (!rgn) {
    put32(p, 0);
    put32(p, RGN_COPY);
    put_record(*dc.meta, kEmrExtSelectClipRgn, p);
    return;
  }
  const int n = rgn->rectCount();
  QRect b = rgn->boundingRect();
  put32(p, uint32_t(32 + 16 * n));
  put32(p, RGN_COPY);
  // Region data: header (size, type, count, bytes, bounds) then the rectangles.
  put32(p, 32);
  put32(p, 1);
  put32(p, uint32_t(n));
  put32(p, uint32_t(16 * n));
  // QRect's right() and bottom() name the last pixel inside, while region data excludes the edge,
  // hence the + 1: a rectangle from 10, 5 wide, has right() 14 and is written as 10 to 15.
  for (int v : {b.left(), b.top(), b.right() + 1, b.bottom() + 1}) put32(p, uint32_t(v));
  for (const QRect& r : *rgn)
    for (int v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1}) put32(p, uint32_t(v));
  put_record(*dc.meta, kEmrExtSelectClipRgn, p);
}

}  // namespace zy::gdi

using namespace zy::gdi;

namespace {

// Copied with memcpy because the bytes may lie at any alignment. The value is in the host's byte
// order, as put32 wrote it.
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t geti(const uint8_t* p) { return int32_t(get32(p)); }

// Bezier records: other programs write curves (ellipses, arcs, glyph outlines) with these.
constexpr size_t kMaxFlatPoints = size_t(1) << 20;  // per record
enum : DWORD {
  kEmrPolyBezier = 2, kEmrPolyBezierTo = 5, kEmrPolyBezier16 = 85, kEmrPolyBezierTo16 = 88,
};

// Checks the record chain of an EMF image: header first, sizes aligned and in bounds,
// EOF last.
bool valid_emf(const std::vector<uint8_t>& b) {
  // 108 bytes is the full header structure; the signature sits at byte 40 of it.
  if (b.size() < 108 || b.size() > kMaxMetafileBytes) return false;
  if (get32(b.data()) != EMR_HEADER || get32(b.data() + 40) != ENHMETA_SIGNATURE) return false;
  size_t off = 0;
  while (off + 8 <= b.size()) {
    uint32_t type = get32(b.data() + off), size = get32(b.data() + off + 4);
    // A size under 8 could leave `off` where it is and loop forever. The bound is a subtraction
    // because `off` is within the image, so it cannot wrap as off + size might.
    if (size < 8 || size % 4 || size > b.size() - off) return false;
    // Success needs an end record; bytes after it are not looked at. Running out of bytes before
    // one is found makes the image invalid.
    if (type == kEmrEof) return true;
    off += size;
  }
  return false;
}

// Does no checking. Callers pass either bytes just built by the recorder or bytes that valid_emf
// accepted.
HENHMETAFILE new_emf(std::vector<uint8_t> bytes) {
  auto e = std::make_shared<EnhMetafile>();
  e->bytes = std::move(bytes);
  return add_handle<HENHMETAFILE>(e);
}

}  // namespace

// The reference DC is only checked for being live; the recording always assumes a 1920 x 1080
// device. The file name is just remembered here, and nothing is written to disk until
// CloseEnhMetaFile.
HDC CreateEnhMetaFileA(HDC ref, LPCSTR file, const RECT* frame, LPCSTR desc) {
  if (ref && !dc_of(ref)) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = DcKind::Metafile;
  dc->st.pen = stock_pen(BLACK_PEN);
  dc->st.brush = stock_brush(WHITE_BRUSH);
  dc->st.font = stock_font();
  dc->nominal_size = QSize(1920, 1080);
  dc->meta = std::make_shared<MetaRecorder>();
  if (frame) {
    dc->meta->frame = *frame;
    dc->meta->has_frame = true;
  }
  if (file) dc->meta->file = file;
  if (desc) {
    // Two NUL-terminated strings: application, then picture name.
    const char* second = desc + std::strlen(desc) + 1;
    dc->meta->description = zy::cp936_to_utf16(desc) + u'\0' + zy::cp936_to_utf16(second) + u'\0' + u'\0';
  }
  return add_handle<HDC>(dc);
}

// Turns the recording into one image: header, description, body. The DC handle is gone afterwards
// even when writing the file fails; in that case the result is null and the recording is lost.
HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || dc->dc_kind != DcKind::Metafile || !dc->meta) return nullptr;
  MetaRecorder& m = *dc->meta;
  // Must come before the header is filled in, so that the record count and byte total include it.
  // Its last word, 20, repeats the record's own size: 8 header bytes plus three words.
  meta_emit(*dc, kEmrEof, {0, 16, 20});
  ENHMETAHEADER h;
  h.iType = EMR_HEADER;
  std::vector<uint8_t> desc;
  for (char16_t c : m.description) {
    desc.push_back(uint8_t(c));
    desc.push_back(uint8_t(c >> 8));
  }
  while (desc.size() % 4) desc.push_back(0);
  h.nSize = DWORD(sizeof(ENHMETAHEADER) + desc.size());
  QRect b = m.bounds.isNull() ? QRect(0, 0, 1, 1) : m.bounds;
  h.rclBounds = RECT{b.left(), b.top(), b.right(), b.bottom()};
  if (m.has_frame) {
    h.rclFrame = m.frame;
  } else {
    // Pixels at 96 dpi to hundredths of a millimetre: 96 pixels give 2540, one inch.
    auto mm100 = [](int px) { return LONG(std::lround(px * 2540.0 / kScreenDpi)); };
    h.rclFrame = RECT{mm100(b.left()), mm100(b.top()), mm100(b.right()), mm100(b.bottom())};
  }
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  // The header counts as a record too, but put_record never saw it.
  h.nRecords = m.records + 1;
  // Handle numbers were given out below next_handle, so this is the size of the table that
  // playback needs to hold them by number.
  h.nHandles = WORD(std::min<uint32_t>(m.next_handle, 0xFFFF));
  h.nDescription = DWORD(m.description.size());
  h.offDescription = m.description.empty() ? 0 : DWORD(sizeof(ENHMETAHEADER));
  // These sizes must describe 96 dpi, as the frame computation above assumes: 1920 pixels over 508
  // mm is 20 inches. Playback divides one by the other to turn the frame back into pixels.
  h.szlDevice = SIZE{1920, 1080};
  h.szlMillimeters = SIZE{508, 286};
  h.szlMicrometers = SIZE{508000, 285750};
  std::vector<uint8_t> bytes(sizeof h);
  h.nBytes = DWORD(sizeof h + desc.size() + m.body.size());
  std::memcpy(bytes.data(), &h, sizeof h);
  bytes.insert(bytes.end(), desc.begin(), desc.end());
  bytes.insert(bytes.end(), m.body.begin(), m.body.end());
  std::string file = m.file;
  unregister_object(hdc);
  // Through a temporary file and a rename, so a failed write leaves an old file as it was.
  if (!file.empty() &&
      !zy::write_file_atomic(zy::to_native_path(file),
                             std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size())))
    return nullptr;
  return new_emf(std::move(bytes));
}

// With null `data` it reports the size needed. A buffer that is too small gets nothing and the
// result is 0; there is no partial copy.
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data) {
  auto e = lookup<EnhMetafile>(emf, Kind::EnhMetafile);
  if (!e) return 0;
  if (!data) return UINT(e->bytes.size());
  if (size < e->bytes.size()) return 0;
  std::memcpy(data, e->bytes.data(), e->bytes.size());
  return UINT(e->bytes.size());
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header) {
  auto e = lookup<EnhMetafile>(emf, Kind::EnhMetafile);
  if (!e) return 0;
  // Some writers use a shorter header record, so the copy stops at the record's own size: a
  // 100-byte record yields 100 bytes and not the start of the next record. A longer one, with its
  // description, is cut to the structure.
  UINT n = std::min<UINT>(UINT(sizeof(ENHMETAHEADER)), get32(e->bytes.data() + 4));
  if (!header) return n;
  *header = ENHMETAHEADER{};
  std::memcpy(header, e->bytes.data(), std::min(n, size));
  return std::min(n, size);
}

// Works on its own copy of the data, so the caller may free the buffer at once. Null for bytes
// whose record chain does not hold together.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data || size == 0) return nullptr;
  std::vector<uint8_t> b(data, data + size);
  if (!valid_emf(b)) return nullptr;
  return new_emf(std::move(b));
}

HENHMETAFILE GetEnhMetaFileA(LPCSTR file) {
  if (!file) return nullptr;
  QFile f(QString::fromStdString(zy::to_native_path(file)));
  // The size is tested before reading, so an oversized file is refused without being loaded.
  if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(kMaxMetafileBytes)) return nullptr;
  QByteArray all = f.readAll();
  return SetEnhMetaFileBits(UINT(all.size()), reinterpret_cast<const BYTE*>(all.constData()));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  auto e = lookup<EnhMetafile>(emf, Kind::EnhMetafile);
  // The lookup by kind comes first, so a handle of another kind is refused and not unregistered.
  return e && unregister_object(emf) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Playback

namespace {

// Replays one image. Coordinates pass through two steps: the metafile's own mapping, held in map_,
// gives pixels of the recording device; the scale and offset sx_, sy_, ox_, oy_ then give logical
// units of the target. The target's own mapping is never changed and applies on top, inside each
// GDI call. The bytes must have passed valid_emf and outlive the player.
class Player {
 public:
  Player(HDC target, const std::vector<uint8_t>& b, const RECT& dst) : hdc_(target), b_(b) {
    ENHMETAHEADER h;
    std::memcpy(&h, b.data(), sizeof h);
    // The frame in the recording device's pixels maps onto the destination rectangle.
    double px_per_mm_x = h.szlMillimeters.cx > 0 ? double(h.szlDevice.cx) / h.szlMillimeters.cx : 96 / 25.4;
    double px_per_mm_y = h.szlMillimeters.cy > 0 ? double(h.szlDevice.cy) / h.szlMillimeters.cy : 96 / 25.4;
    // The frame is in hundredths of a millimetre. A frame from 0 to 25400 is 254 mm, at 1920 / 508
    // pixels per mm 960 pixels; played into a rectangle from 10 to 490 it gives sx_ = 0.5 and ox_
    // = 10, so recorded pixel 100 lands at 60.
    double fx0 = h.rclFrame.left / 100.0 * px_per_mm_x, fy0 = h.rclFrame.top / 100.0 * px_per_mm_y;
    double fx1 = h.rclFrame.right / 100.0 * px_per_mm_x, fy1 = h.rclFrame.bottom / 100.0 * px_per_mm_y;
    // An empty or inverted frame would otherwise make the divisor zero or negative.
    double fw = std::max(1e-9, fx1 - fx0), fh = std::max(1e-9, fy1 - fy0);
    sx_ = (dst.right - dst.left) / fw;
    sy_ = (dst.bottom - dst.top) / fh;
    ox_ = dst.left - fx0 * sx_;
    oy_ = dst.top - fy0 * sy_;
    // At least one slot, because number 0 is never given to an object: store refuses it.
    handles_.assign(std::max<size_t>(h.nHandles, 1), nullptr);
  }

  // Frees what the metafile created but did not delete. By then the target must have its old
  // objects selected again, which PlayEnhMetaFile sees to.
  ~Player() {
    for (HGDIOBJ o : handles_)
      if (o) DeleteObject(o);
  }

  void run() {
    size_t off = 0;
    while (off + 8 <= b_.size()) {
      uint32_t type = get32(&b_[off]), size = get32(&b_[off + 4]);
      if (size < 8 || size > b_.size() - off) return;
      if (type == kEmrEof) return;
      // rec_ and len_ describe the payload without the 8 header bytes. Offsets stored inside
      // records count from the record's start, so play subtracts 8 from them.
      rec_ = &b_[off + 8];
      len_ = size - 8;
      play(type);
      off += size;
    }
  }

 private:
  // Metafile logical units -> target logical units.
  QPointF ptf(double x, double y) const {
    double dx = (x - map_.win_org.x) * xs() + map_.vp_org.x;
    double dy = (y - map_.win_org.y) * ys() + map_.vp_org.y;
    return QPointF(dx * sx_ + ox_, dy * sy_ + oy_);
  }
  static POINT rounded(QPointF p) {
    return POINT{zy_saturate_pixel(std::round(p.x())), zy_saturate_pixel(std::round(p.y()))};
  }
  POINT pt(int32_t x, int32_t y) const { return rounded(ptf(x, y)); }
  // In MM_TEXT the extents have no effect, and a zero window extent counts as scale 1 so as not to
  // divide by it. The result is negative for a flipped axis, so callers that scale a size take its
  // absolute value.
  double xs() const {
    return map_.mode == MM_TEXT || !map_.win_ext.cx ? 1.0 : double(map_.vp_ext.cx) / map_.win_ext.cx;
  }
  double ys() const {
    return map_.mode == MM_TEXT || !map_.win_ext.cy ? 1.0 : double(map_.vp_ext.cy) / map_.win_ext.cy;
  }
  // Counts bytes, while at() takes a word index and checks nothing: reading at(4) needs has(20)
  // first.
  bool has(size_t n) const { return len_ >= n; }
  int32_t at(size_t i) const { return geti(rec_ + 4 * i); }

  // `first` is a word index and `n` a point count: from word 5, three points need 20 + 24 bytes.
  // The result is already in target units. It is empty when the record is too short, so callers
  // that know the count compare the sizes.
  std::vector<POINT> points(size_t first, uint32_t n) const {
    std::vector<POINT> v;
    if (n > (len_ / 8) || first * 4 + size_t(n) * 8 > len_) return v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(pt(at(first + 2 * i), at(first + 2 * i + 1)));
    return v;
  }

  HGDIOBJ object(uint32_t ih) const {
    if (ih & 0x80000000u) return GetStockObject(int(ih & 0x7FFFFFFF));
    return ih < handles_.size() ? handles_[ih] : nullptr;
  }
  // Takes ownership of `o` in every case: a number outside the table deletes it at once, and a
  // number in use frees the earlier object.
  void store(uint32_t ih, HGDIOBJ o) {
    if (ih == 0 || ih >= handles_.size() || ih > 0xFFFF) {
      if (o) DeleteObject(o);
      return;
    }
    if (handles_[ih]) DeleteObject(handles_[ih]);
    handles_[ih] = o;
  }

  // Each case checks that the fixed words are present before reading them; a record that is too
  // short is skipped and playback goes on with the next.
  void play(uint32_t type) {
    switch (type) {
      case kEmrMoveToEx:
      case kEmrLineTo:
        if (has(8)) {
          POINT p = pt(at(0), at(1));
          if (type == kEmrMoveToEx) MoveToEx(hdc_, p.x, p.y, nullptr);
          else LineTo(hdc_, p.x, p.y);
        }
        break;
      case kEmrPolyline:
      case kEmrPolygon:
      case kEmrPolylineTo:
        if (has(20)) {
          auto v = points(5, uint32_t(at(4)));
          if (v.empty()) break;
          if (type == kEmrPolyline) Polyline(hdc_, v.data(), int(v.size()));
          else if (type == kEmrPolygon) Polygon(hdc_, v.data(), int(v.size()));
          else PolylineTo(hdc_, v.data(), DWORD(v.size()));
        }
        break;
      case kEmrPolyline16:
      case kEmrPolygon16:
        if (has(20)) {
          uint32_t n = uint32_t(at(4));
          // Points here are pairs of 16-bit values, 4 bytes each, after 20 bytes of bounds and
          // count. has(20) above keeps the subtraction from wrapping.
          if (n > (len_ - 20) / 4) break;
          std::vector<POINT> v;
          for (uint32_t i = 0; i < n; ++i) {
            int16_t xy[2];
            std::memcpy(xy, rec_ + 20 + 4 * i, 4);
            v.push_back(pt(xy[0], xy[1]));
          }
          if (type == kEmrPolyline16) Polyline(hdc_, v.data(), int(v.size()));
          else Polygon(hdc_, v.data(), int(v.size()));
        }
        break;
      case kEmrPolyBezier:
      case kEmrPolyBezierTo:
      case kEmrPolyBezier16:
      case kEmrPolyBezierTo16:
        if (has(20)) bezier(type);
        break;
      case kEmrPolyPolyline:
      case kEmrPolyPolygon:
        if (has(24)) {
          uint32_t polys = uint32_t(at(4)), total = uint32_t(at(5));
          if (polys == 0 || polys > len_ / 4 || 24 + size_t(polys) * 4 > len_) break;
          std::vector<uint32_t> counts;
          uint64_t sum = 0;
          for (uint32_t i = 0; i < polys; ++i) {
            counts.push_back(uint32_t(at(6 + i)));
            sum += counts.back();
          }
          // GDI walks the points by these counts, so a sum above the total would run past the
          // vector. The sum is 64-bit so that large counts cannot wrap round to a match.
          if (sum != total) break;
          auto v = points(6 + polys, total);
          if (v.size() != total) break;
          if (type == kEmrPolyPolyline) {
            PolyPolyline(hdc_, v.data(), counts.data(), polys);
          } else {
            std::vector<INT> c(counts.begin(), counts.end());
            PolyPolygon(hdc_, v.data(), c.data(), int(polys));
          }
        }
        break;
      case kEmrRectangle:
      case kEmrEllipse:
        if (has(16)) {
          POINT a = pt(at(0), at(1)), b = pt(at(2), at(3));
          if (type == kEmrRectangle) Rectangle(hdc_, a.x, a.y, b.x, b.y);
          else Ellipse(hdc_, a.x, a.y, b.x, b.y);
        }
        break;
      case kEmrArc:
      case kEmrPie:
        if (has(32)) {
          POINT a = pt(at(0), at(1)), b = pt(at(2), at(3)), s = pt(at(4), at(5)), e = pt(at(6), at(7));
          if (type == kEmrArc) Arc(hdc_, a.x, a.y, b.x, b.y, s.x, s.y, e.x, e.y);
          else Pie(hdc_, a.x, a.y, b.x, b.y, s.x, s.y, e.x, e.y);
        }
        break;
      case kEmrSetPixelV:
        if (has(12)) {
          POINT p = pt(at(0), at(1));
          SetPixelV(hdc_, p.x, p.y, COLORREF(at(2)));
        }
        break;
      case kEmrSetBkMode: if (has(4)) SetBkMode(hdc_, at(0)); break;
      case kEmrSetPolyFillMode: if (has(4)) SetPolyFillMode(hdc_, at(0)); break;
      case kEmrSetRop2: if (has(4)) SetROP2(hdc_, at(0)); break;
      case kEmrSetStretchBltMode: if (has(4)) SetStretchBltMode(hdc_, at(0)); break;
      case kEmrSetTextAlign: if (has(4)) SetTextAlign(hdc_, UINT(at(0))); break;
      case kEmrSetTextColor: if (has(4)) SetTextColor(hdc_, COLORREF(at(0))); break;
      case kEmrSetBkColor: if (has(4)) SetBkColor(hdc_, COLORREF(at(0))); break;
      case kEmrSetMapMode:
        // The range test also keeps the index into per_mm within its seven entries.
        if (has(4) && at(0) >= MM_TEXT && at(0) <= MM_ANISOTROPIC) {
          map_.mode = at(0);
          if (map_.mode != MM_ISOTROPIC && map_.mode != MM_ANISOTROPIC && map_.mode != MM_TEXT) {
            // Fixed metric modes: logical units to the recording device's 96 dpi pixels.
            static const double per_mm[] = {0, 0, 10, 100, 100 / 25.4, 1000 / 25.4, 1440 / 25.4};
            double k = per_mm[map_.mode];
            // 254 mm is 10 inches, 960 pixels at 96 dpi, so the extents pair that many logical
            // units with 960. For MM_LOENGLISH this is 1000 units. The height is negative because
            // y grows upward in these modes.
            map_.win_ext = SIZE{LONG(std::lround(254 * k)), LONG(std::lround(254 * k))};
            map_.vp_ext = SIZE{960, -960};
          }
        }
        break;
      case kEmrSetWindowOrgEx: if (has(8)) map_.win_org = POINT{at(0), at(1)}; break;
      case kEmrSetViewportOrgEx: if (has(8)) map_.vp_org = POINT{at(0), at(1)}; break;
      case kEmrSetWindowExtEx:
        // A zero extent is ignored and the previous one kept.
        if (has(8) && at(0) && at(1)) map_.win_ext = SIZE{at(0), at(1)};
        break;
      case kEmrSetViewportExtEx:
        if (has(8) && at(0) && at(1)) map_.vp_ext = SIZE{at(0), at(1)};
        break;
      case kEmrSaveDc:
        // The DC's state and map_ are saved together and must stay at the same depth, since the
        // mapping lives only here.
        SaveDC(hdc_);
        saved_.push_back(map_);
        break;
      case kEmrRestoreDc:
        // Only relative levels are taken, and no deeper than the metafile's own saves, so a record
        // cannot undo the save PlayEnhMetaFile made. With three saves, -2 restores entry 1 and
        // leaves one. The value is widened before negation because the smallest int has no
        // positive counterpart.
        if (has(4) && at(0) < 0 && size_t(-int64_t(at(0))) <= saved_.size()) {
          RestoreDC(hdc_, at(0));
          map_ = saved_[saved_.size() - size_t(-int64_t(at(0)))];
          saved_.resize(saved_.size() - size_t(-int64_t(at(0))));
        }
        break;
      case kEmrCreatePen:
        if (has(20)) {
          // Width follows the horizontal scale. A width of 3 at scale 0.1 rounds to 0 and is
          // raised to 1, while a recorded 0 stays 0.
          int w = int(std::lround(std::abs(at(2) * xs() * sx_)));
          store(uint32_t(at(0)), CreatePen(at(1), at(2) ? std::max(1, w) : 0, COLORREF(at(4))));
        }
        break;
      case kEmrExtCreatePen:
        if (has(44)) {
          LOGBRUSH lb{UINT(at(7)), COLORREF(at(8)), 0};
          DWORD style = DWORD(at(5));
          DWORD w = DWORD(std::max<long>(1, std::lround(std::abs(at(6) * xs() * sx_))));
          // ExtCreatePen accepts only width 1 for a cosmetic pen.
          if (!(style & PS_GEOMETRIC)) w = 1;
          // Style entries are not carried over; a user style draws solid.
          if ((style & PS_STYLE_MASK) == DWORD(PS_USERSTYLE)) style &= ~DWORD(PS_STYLE_MASK);
          store(uint32_t(at(0)), ExtCreatePen(style, w, &lb, 0, nullptr));
        }
        break;
      case kEmrCreateBrushIndirect:
        if (has(16)) {
          LOGBRUSH lb{UINT(at(1)), COLORREF(at(2)), ULONG_PTR(uint32_t(at(3)))};
          // A pattern brush's hatch field would be a bitmap handle, and a number read from a
          // metafile names no bitmap here.
          if (lb.lbStyle == BS_PATTERN) lb.lbStyle = BS_SOLID;
          store(uint32_t(at(0)), CreateBrushIndirect(&lb));
        }
        break;
      case kEmrExtCreateFontIndirectW:
        if (has(96)) {
          LOGFONTA lf;
          // The scale is taken as absolute so that the sign of lfHeight survives: negative means
          // character height, positive cell height.
          lf.lfHeight = LONG(std::lround(at(1) * std::abs(ys() * sy_)));
          lf.lfWidth = LONG(std::lround(at(2) * std::abs(xs() * sx_)));
          lf.lfEscapement = at(3);
          lf.lfOrientation = at(4);
          lf.lfWeight = at(5);
          read_logfont_bytes(rec_ + 24, lf);
          std::u16string face;
          for (int i = 0; i < LF_FACESIZE; ++i) {
            char16_t c = char16_t(rec_[32 + 2 * i] | (rec_[33 + 2 * i] << 8));
            if (!c) break;
            face += c;
          }
          std::string a = zy::utf16_to_cp936(face);
          std::strncpy(lf.lfFaceName, a.c_str(), LF_FACESIZE - 1);
          store(uint32_t(at(0)), CreateFontIndirectA(&lf));
        }
        break;
      case kEmrSelectObject:
        if (has(4))
          if (HGDIOBJ o = object(uint32_t(at(0)))) SelectObject(hdc_, o);
        break;
      case kEmrDeleteObject:
        if (has(4) && !(uint32_t(at(0)) & 0x80000000u) && uint32_t(at(0)) < handles_.size() &&
            handles_[uint32_t(at(0))]) {
          // Still selected objects stay alive in the DC; the handle goes away now.
          DeleteObject(handles_[uint32_t(at(0))]);
          handles_[uint32_t(at(0))] = nullptr;
        }
        break;
      case kEmrBeginPath:
        BeginPath(hdc_);
        // Remembered for bezier, which must not move the current position back while a path is
        // open.
        in_path_ = true;
        break;
      case kEmrEndPath:
        EndPath(hdc_);
        in_path_ = false;
        break;
      case kEmrCloseFigure: CloseFigure(hdc_); break;
      case kEmrFillPath: FillPath(hdc_); break;
      case kEmrStrokePath: StrokePath(hdc_); break;
      case kEmrStrokeAndFillPath: StrokeAndFillPath(hdc_); break;
      case kEmrAbortPath:
        AbortPath(hdc_);
        in_path_ = false;
        break;
      case kEmrIntersectClipRect:
        if (has(16)) {
          POINT a = pt(at(0), at(1)), b = pt(at(2), at(3));
          IntersectClipRect(hdc_, a.x, a.y, b.x, b.y);
        }
        break;
      case kEmrExtSelectClipRgn:
        if (has(8)) {
          uint32_t cb = uint32_t(at(0));
          if (cb == 0) {
            SelectClipRgn(hdc_, nullptr);
            break;
          }
          if (cb < 32 || cb > len_ - 8) break;
          uint32_t n = get32(rec_ + 16);
          // `n` comes from the record itself; the region size, already checked against the
          // payload, limits how many 16-byte rectangles can follow the 32-byte header.
          if (n > (cb - 32) / 16) break;
          HRGN all = CreateRectRgn(0, 0, 0, 0);
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* r = rec_ + 8 + 32 + 16 * i;
            // Region rectangles are in the recording device's pixels.
            auto dev = [&](int32_t x, int32_t y) {
              return POINT{zy_saturate_pixel(std::round(x * sx_ + ox_)),
                           zy_saturate_pixel(std::round(y * sy_ + oy_))};
            };
            POINT a = dev(geti(r), geti(r + 4)), b = dev(geti(r + 8), geti(r + 12));
            // A clip region is selected in device units, unlike drawing coordinates, so the
            // target's own mapping has to be applied by hand. map_ plays no part, as the
            // rectangles were recorded after it.
            LPtoDP(hdc_, &a, 1);
            LPtoDP(hdc_, &b, 1);
            HRGN one = CreateRectRgn(a.x, a.y, b.x, b.y);
            CombineRgn(all, all, one, RGN_OR);
            DeleteObject(one);
          }
          SelectClipRgn(hdc_, all);
          DeleteObject(all);
        }
        break;
      case kEmrExtTextOutW:
        if (has(68)) {
          POINT p = pt(at(7), at(8));
          uint32_t n = uint32_t(at(9)), off = uint32_t(at(10)), opts = uint32_t(at(11));
          // Both the offset and the count come from the bytes: an offset under 8 would wrap below,
          // and the count is capped at 1,048,576 units.
          if (off < 8 || n > 0x100000 || off - 8 + size_t(n) * 2 > len_) break;
          std::u16string s;
          for (uint32_t i = 0; i < n; ++i)
            s += char16_t(rec_[off - 8 + 2 * i] | (rec_[off - 8 + 2 * i + 1] << 8));
          std::string a;
          // ExtTextOutA takes bytes, so the text is converted and the advances are respread to
          // match. The byte count can exceed the number of UTF-16 units.
          std::vector<INT> dx = text_advances(s, uint32_t(at(16)), opts, &a);
          RECT r{};
          POINT r0 = pt(at(12), at(13)), r1 = pt(at(14), at(15));
          r = RECT{r0.x, r0.y, r1.x, r1.y};
          // Only these two options go through. Paired advances have already been reduced to single
          // ones.
          ExtTextOutA(hdc_, p.x, p.y, opts & (ETO_OPAQUE | ETO_CLIPPED),
                      (opts & (ETO_OPAQUE | ETO_CLIPPED)) ? &r : nullptr, a.data(), UINT(a.size()),
                      dx.empty() ? nullptr : dx.data());
        }
        break;
      case kEmrStretchDiBits:
        if (has(72)) {
          uint32_t off_bmi = uint32_t(at(10)), cb_bmi = uint32_t(at(11));
          uint32_t off_bits = uint32_t(at(12)), cb_bits = uint32_t(at(13));
          if (off_bmi < 8 || off_bits < 8 || cb_bmi < sizeof(BITMAPINFOHEADER)) break;
          if (off_bmi - 8 + size_t(cb_bmi) > len_ || off_bits - 8 + size_t(cb_bits) > len_) break;
          // The bits must cover the image the header describes.
          BITMAPINFOHEADER bh;
          std::memcpy(&bh, rec_ + off_bmi - 8, sizeof bh);
          // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes. A
          // negative height means a top-down image, hence the absolute value in the check.
          int64_t stride = ((int64_t(bh.biWidth) * bh.biBitCount + 31) / 32) * 4;
          // Divide rather than multiply: a hostile width, depth and height overflow the product.
          if (bh.biWidth <= 0 || stride <= 0 ||
              std::abs(int64_t(bh.biHeight)) > int64_t(cb_bits) / stride)
            break;
          std::vector<uint8_t> info(rec_ + off_bmi - 8, rec_ + off_bmi - 8 + cb_bmi);
          // Makes room for a full 256-entry colour table, so one shorter than the bit depth
          // implies reads as black entries instead of running past the vector.
          info.resize(std::max<size_t>(info.size(), sizeof(BITMAPINFOHEADER) + 256 * 4), 0);
          POINT a = pt(at(4), at(5));
          POINT b = pt(at(4) + at(16), at(5) + at(17));
          StretchDIBits(hdc_, a.x, a.y, b.x - a.x, b.y - a.y, at(6), at(7), at(8), at(9),
                        rec_ + off_bits - 8, reinterpret_cast<BITMAPINFO*>(info.data()),
                        DIB_RGB_COLORS, DWORD(at(15)));
        }
        break;
      default: break;  // records this system does not write or need are skipped
    }
  }

  // The text as code page 936 bytes in `*bytes`, and the record's character advances (when
  // it has them) as per-byte advances in target units: a character's advance on its first
  // byte, 0 on the rest. Writers space text with these, for fonts that differ from theirs.
  std::vector<INT> text_advances(const std::u16string& s, uint32_t off_dx, uint32_t opts,
                                 std::string* bytes) const {
    constexpr uint32_t kPdy = 0x2000;  // advances come as x, y pairs
    const size_t step = (opts & kPdy) ? 8 : 4;
    // Offset 0 means that the writer gave no advances. Advances that do not fit in the record are
    // ignored as a whole, and the empty result leaves the spacing to the font.
    const bool has_dx = off_dx >= 8 && !s.empty() && off_dx - 8 + s.size() * step <= len_;
    const double k = std::abs(xs() * sx_);
    std::vector<INT> dx;
    double pos = 0;
    long placed = 0;
    for (size_t i = 0; i < s.size();) {
      // A surrogate pair is one character but has two advances, which are added together below.
      size_t units = (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size()) ? 2 : 1;
      std::string b = zy::utf16_to_cp936(std::u16string_view(s).substr(i, units));
      // Keeps at least one byte per character, so there is a byte to carry the advance and
      // b.size() - 1 below cannot wrap.
      if (b.empty()) b = "?";
      *bytes += b;
      if (has_dx) {
        for (size_t u = 0; u < units; ++u) pos += geti(rec_ + off_dx - 8 + (i + u) * step) * k;
        // Keeps the rounded positions, and the difference of any two of them (at most 2e9), within
        // an INT.
        pos = std::clamp(pos, -1e9, 1e9);
        // Rounded from the running sum, so the error does not grow along the line.
        long next = std::lround(pos);
        // Advances of 10 at scale 0.25 reach 2.5, 5 and 7.5, rounded to 3, 5 and 8, so the steps
        // are 3, 2, 3. Rounding each by itself would give 9 in all.
        dx.push_back(INT(next - placed));
        dx.insert(dx.end(), b.size() - 1, 0);
        placed = next;
      }
      i += units;
    }
    return dx;
  }

  // Cubic Bezier records: the curves are flattened into short lines, drawn or added to the
  // open path like PolylineTo. The plain forms start at their first point and leave the
  // current position as it was; the "To" forms start at the current position and move it.
  void bezier(uint32_t type) {
    const bool wide = type == kEmrPolyBezier || type == kEmrPolyBezierTo;
    const bool to = type == kEmrPolyBezierTo || type == kEmrPolyBezierTo16;
    const uint32_t n = uint32_t(at(4));
    const size_t each = wide ? 8 : 4;
    if (n == 0 || n > (len_ - 20) / each) return;
    std::vector<QPointF> v;
    v.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = rec_ + 20 + each * i;
      if (wide) {
        v.push_back(ptf(geti(p), geti(p + 4)));
      } else {
        int16_t xy[2];
        std::memcpy(xy, p, 4);
        v.push_back(ptf(xy[0], xy[1]));
      }
    }
    POINT before{};
    GetCurrentPositionEx(hdc_, &before);
    // Already in target units, so it does not go through ptf.
    QPointF start(before.x, before.y);
    size_t first = 0;
    if (!to) {
      start = v[0];
      first = 1;
    }
    // The plain forms need 3k + 1 points, the "To" forms 3k; any other count draws nothing.
    if ((v.size() - first) % 3) return;  // each curve takes three points
    std::vector<POINT> line;
    for (size_t i = first; i + 2 < v.size(); i += 3) {
      const QPointF a = start, b = v[i], c = v[i + 1], d = v[i + 2];
      // Segments of about two pixels along the control polygon, which bounds the curve.
      double len = QLineF(a, b).length() + QLineF(b, c).length() + QLineF(c, d).length();
      // A control polygon 100 units long gives 50 segments; the limits are 1 and 256 per curve.
      int steps = int(std::clamp(std::ceil(len / 2), 1.0, 256.0));
      if (line.size() > kMaxFlatPoints) steps = 1;  // past the budget, curves become chords
      for (int k = 1; k <= steps; ++k) {
        double t = double(k) / steps, u = 1 - t;
        // At k = steps this is exactly d, so the next curve starts where this one ends.
        line.push_back(rounded(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d));
      }
      start = d;
    }
    if (line.empty()) return;
    // PolylineTo draws from the current position and `line` leaves out the start point, so the
    // plain forms have to move there first.
    if (!to) {
      POINT s = rounded(v[0]);
      MoveToEx(hdc_, s.x, s.y, nullptr);
    }
    PolylineTo(hdc_, line.data(), DWORD(line.size()));
    // Inside an open path a move would start a new figure, so the position is put back only
    // outside one.
    if (!to && !in_path_) MoveToEx(hdc_, before.x, before.y, nullptr);
  }

  // The metafile's mapping as its records have set it so far. The defaults change nothing, and
  // extents of 1 keep the scale at 1 if a scalable mode is set before any extents.
  struct Map {
    int mode = MM_TEXT;
    POINT win_org, vp_org;
    SIZE win_ext{1, 1}, vp_ext{1, 1};
  };

  HDC hdc_;
  const std::vector<uint8_t>& b_;
  const uint8_t* rec_ = nullptr;
  size_t len_ = 0;
  double sx_ = 1, sy_ = 1, ox_ = 0, oy_ = 0;
  bool in_path_ = false;
  Map map_;
  std::vector<Map> saved_;
  // Indexed by the metafile's object numbers; null marks a free slot. The player owns every object
  // in it.
  std::vector<HGDIOBJ> handles_;
};

}  // namespace

// Validates the image again before playing it, and `e` keeps the bytes alive that the player
// refers to.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect) {
  auto dc = dc_of(hdc);
  auto e = lookup<EnhMetafile>(emf, Kind::EnhMetafile);
  if (!dc || !e || !rect || !valid_emf(e->bytes)) return FALSE;
  if (dc->recording())
    log_call(*dc, fmt("PlayEnhMetaFile(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom));
  // The target's state is the same afterwards; objects made for playback are freed.
  int level = SaveDC(hdc);
  {
    Player p(hdc, e->bytes, *rect);
    p.run();
    // Must run before the player goes out of scope, so that its objects are no longer selected
    // when the destructor deletes them. Going back to a fixed level also drops saves that the
    // metafile left open.
    RestoreDC(hdc, level);
  }
  return TRUE;
}
