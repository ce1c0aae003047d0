// The handle table and the drawing objects: pens, brushes, fonts, stock objects, selection.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace zy::gdi {

namespace {

// Owns each registered object through a shared_ptr keyed by the object's own address, and that
// address is the handle callers hold. The mutex guards the map and the serial counter; the removal
// count is atomic so that lookup_any can test it without taking the lock.
struct Table {
  std::mutex mu;
  std::unordered_map<const void*, std::shared_ptr<Object>> live;
  uint32_t next_serial = 1;
  // Counts removals; a thread's remembered lookups hold only while it stands still.
  std::atomic<uint64_t> removals{0};
};

// Callers share one table, built on first use and deliberately never destroyed.
Table& table() {
  static Table* t = new Table;  // outlives every static that may free handles at exit
  return *t;
}

// The handles this thread looked up lately, by address. A frame selects pens and draws into
// one DC for every entity: the lock and the hash find would cost more than the drawing. The
// entries are weak, so a deleted object is not kept alive; and any removal from the table
// forgets them all, so a handle reused for a new object is never mistaken for the old one.
struct Recent_Lookups {
  // A direct-mapped cache: a handle has exactly one slot it can occupy, and a colliding handle
  // simply overwrites it, costing the loser one locked find later.
  static constexpr size_t kSlots = 64;
  struct Slot {
    const void* handle = nullptr;
    std::weak_ptr<Object> object;
  };
  // Starts at a count the table has not reached, so a thread's first lookup clears the slots and
  // takes over the real count.
  uint64_t removals = ~uint64_t(0);
  Slot entries[kSlots];
  // Drops the four lowest address bits, which alignment tends to leave zero, and folds in higher
  // bits to spread neighbours. For address 0x1000 the shifts give 0x100 and 0x4, their XOR is
  // 0x104, and the mask leaves slot 4. The mask works as a modulo only while kSlots is a power of
  // two.
  static size_t slot_of(const void* h) {
    const auto a = reinterpret_cast<uintptr_t>(h);
    return ((a >> 4) ^ (a >> 10)) & (kSlots - 1);
  }
};

Recent_Lookups& recent_lookups() {
  thread_local Recent_Lookups r;
  return r;
}

// Works the name out from the object's contents rather than its index, so it is meaningful only
// for stock objects; an ordinary white brush would get the same name. The null tests come first
// because the null pen and null brush also carry a colour.
const char* stock_name(const Object* o) {
  if (o->kind == Kind::Pen) {
    auto* p = static_cast<const Pen*>(o);
    if (p->is_null()) return "NULL_PEN";
    return p->color == 0 ? "BLACK_PEN" : "WHITE_PEN";
  }
  if (o->kind == Kind::Brush) {
    auto* b = static_cast<const Brush*>(o);
    if (b->style == BS_NULL) return "NULL_BRUSH";
    switch (b->color) {
      case RGB(255, 255, 255): return "WHITE_BRUSH";
      case RGB(192, 192, 192): return "LTGRAY_BRUSH";
      case RGB(128, 128, 128): return "GRAY_BRUSH";
      case RGB(64, 64, 64): return "DKGRAY_BRUSH";
      default: return "BLACK_BRUSH";
    }
  }
  if (o->kind == Kind::Font) return "SYSTEM_FONT";
  return "STOCK";
}

}  // namespace

// Makes the object findable and gives it the next serial. Adding does not have to bump the removal
// count: failed lookups are not remembered, so no thread can hold a stale "not found" for this
// address.
uint32_t register_object(std::shared_ptr<Object> obj) {
  auto& t = table();
  std::lock_guard lk(t.mu);
  obj->serial = t.next_serial++;
  // Taken before the move below, which leaves obj empty.
  const void* key = obj.get();
  t.live[key] = std::move(obj);
  return t.live[key]->serial;
}

uint64_t removal_count() { return table().removals.load(std::memory_order_acquire); }

// Resolves a handle to a strong reference, or null if it is not registered. The handle is only
// compared as an address and not dereferenced, so a stale or arbitrary value is a plain miss. The
// result keeps the object alive for the caller even if another thread unregisters it meanwhile.
std::shared_ptr<Object> lookup_any(const void* handle) {
  if (!handle) return nullptr;
  auto& t = table();
  Recent_Lookups& recent = recent_lookups();
  // Must be read before the slot is consulted and before the find, since it is the value the later
  // check compares against.
  const uint64_t removals = t.removals.load(std::memory_order_acquire);
  if (recent.removals != removals) {
    for (auto& s : recent.entries) s = Recent_Lookups::Slot{};
    recent.removals = removals;
  }
  auto& slot = recent.entries[Recent_Lookups::slot_of(handle)];
  // An empty slot holds a null handle and cannot match, because null was turned away above. If the
  // weak reference has expired, control falls through to the locked find.
  if (slot.handle == handle)
    if (auto o = slot.object.lock()) return o;
  std::shared_ptr<Object> found;
  {
    std::lock_guard lk(t.mu);
    auto it = t.live.find(handle);
    if (it != t.live.end()) found = it->second;
  }
  // Remembered only when no removal came between reading the count and the find.
  if (found && t.removals.load(std::memory_order_acquire) == removals) {
    slot.handle = handle;
    slot.object = found;
  }
  return found;
}

// Removes a handle from the table, refusing unknown handles and stock objects. Other holders of
// the shared_ptr, such as a DC with the object selected, keep the object itself alive.
bool unregister_object(const void* handle) {
  // Declared before the lock guard, so it is destroyed after it: locals go in reverse order.
  // Swapping the two would run the destructor with the mutex held, and a destructor that came back
  // to this table would deadlock.
  std::shared_ptr<Object> keep;  // freed outside the lock: a Dc frees its objects
  auto& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.live.find(handle);
  if (it == t.live.end() || it->second->stock) return false;
  // Raised under the lock and before the erase, so a thread that sees the new count drops its
  // slots and then waits for the mutex, by which time the entry is gone.
  t.removals.fetch_add(1, std::memory_order_acq_rel);
  keep = std::move(it->second);
  t.live.erase(it);
  return true;
}

namespace {

template <class T>
std::shared_ptr<T> make_stock(std::shared_ptr<T> o) {
  // Set before registering, so the object is never in the table in a state where unregister_object
  // would accept it.
  o->stock = true;
  register_object(o);
  return o;
}

std::shared_ptr<Brush> solid_stock(COLORREF c) {
  auto b = std::make_shared<Brush>();
  b->color = c;
  return make_stock(b);
}

}  // namespace

// The three pens are built once, on the first call, and held by the static vector for later calls.
// They are pushed in index order: white, black, null. NULL_PEN is 8 and WHITE_PEN is 6, so it
// reads element 2.
std::shared_ptr<Pen> stock_pen(int index) {
  static const auto pens = [] {
    std::vector<std::shared_ptr<Pen>> v;
    for (int i = 0; i < 3; ++i) {
      auto p = std::make_shared<Pen>();
      p->color = i == 0 ? RGB(255, 255, 255) : 0;
      p->style = i == 2 ? PS_NULL : PS_SOLID;
      v.push_back(make_stock(p));
    }
    return v;
  }();
  if (index < WHITE_PEN || index > NULL_PEN) return nullptr;
  return pens[index - WHITE_PEN];
}

// Same scheme as stock_pen, with the push order matching the indices from WHITE_BRUSH to
// NULL_BRUSH. WHITE_BRUSH is 0, so the index needs no offset; reordering the pushes would hand out
// wrong brushes.
std::shared_ptr<Brush> stock_brush(int index) {
  static const auto brushes = [] {
    std::vector<std::shared_ptr<Brush>> v;
    v.push_back(solid_stock(RGB(255, 255, 255)));
    v.push_back(solid_stock(RGB(192, 192, 192)));
    v.push_back(solid_stock(RGB(128, 128, 128)));
    v.push_back(solid_stock(RGB(64, 64, 64)));
    v.push_back(solid_stock(RGB(0, 0, 0)));
    auto n = std::make_shared<Brush>();
    n->style = BS_NULL;
    v.push_back(make_stock(n));
    return v;
  }();
  if (index < WHITE_BRUSH || index > NULL_BRUSH) return nullptr;
  return brushes[index];
}

// One shared font object stands behind all the stock font indices that GetStockObject accepts.
std::shared_ptr<Font> stock_font() {
  static const auto font = [] {
    auto f = std::make_shared<Font>();
    f->lf.lfHeight = 16;
    f->lf.lfWeight = FW_NORMAL;
    std::strcpy(f->lf.lfFaceName, "System");
    return make_stock(f);
  }();
  return font;
}

fonts::LogFont Font::request() const {
  fonts::LogFont r;
  r.height = lf.lfHeight;
  r.width = lf.lfWidth;
  r.escapement = lf.lfEscapement;
  r.orientation = lf.lfOrientation;
  r.weight = lf.lfWeight;
  r.italic = lf.lfItalic != 0;
  r.underline = lf.lfUnderline != 0;
  r.strike_out = lf.lfStrikeOut != 0;
  r.char_set = lf.lfCharSet;
  r.out_precision = lf.lfOutPrecision;
  r.clip_precision = lf.lfClipPrecision;
  r.quality = lf.lfQuality;
  r.pitch_and_family = lf.lfPitchAndFamily;
  // The length is bounded by the field size, so a name that fills the array without a terminator
  // is still read within it.
  r.face_name.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  return r;
}

// Opens the font on first use and returns the cached one afterwards. The mutex keeps two threads
// from opening it twice. A null result is not remembered as a failure, so the next call tries
// again.
std::shared_ptr<const zy::fonts::Font> Font::realised() const {
  std::lock_guard lk(mu_);
  if (!font_) font_ = zy::fonts::open_font(request());
  return font_;
}

// Finds the index by asking GetStockObject for each one in turn and comparing addresses, so the
// lowest matching index wins. The black brush gives 4; the stock font, shared by several indices,
// gives OEM_FIXED_FONT. Returns -1 for null and for objects that are not stock.
int stock_index_of(const Object* o) {
  if (!o || !o->stock) return -1;
  for (int i = WHITE_BRUSH; i <= DEFAULT_GUI_FONT; ++i)
    if (GetStockObject(i) == static_cast<const void*>(o)) return i;
  return -1;
}

// Describes a handle for the call log. Ordinary objects are identified by serial, not address, so
// the text does not depend on where the allocator placed them. Colours print as the raw COLORREF,
// with red in the low byte: RGB(255, 0, 0) shows as 0000FF.
std::string fmt_handle(const void* h) {
  auto o = lookup_any(h);
  if (!o) {
    char buf[32];
    std::snprintf(buf, sizeof buf, h ? "invalid" : "null");
    return buf;
  }
  if (o->stock) return stock_name(o.get());
  char buf[96];
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      std::snprintf(buf, sizeof buf, "pen#%u(style=%d,width=%d,color=%06X)", o->serial, p->style,
                    p->width, p->color);
      break;
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      std::snprintf(buf, sizeof buf, "brush#%u(style=%u,color=%06X,hatch=%d)", o->serial,
                    b->style, b->color, b->hatch);
      break;
    }
    case Kind::Font: {
      auto* f = static_cast<Font*>(o.get());
      std::snprintf(buf, sizeof buf, "font#%u(height=%d,esc=%d)", o->serial, f->lf.lfHeight,
                    f->lf.lfEscapement);
      break;
    }
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o.get());
      std::snprintf(buf, sizeof buf, "bitmap#%u(%dx%d)", o->serial, b->width, b->height);
      break;
    }
    case Kind::Region: std::snprintf(buf, sizeof buf, "rgn#%u", o->serial); break;
    default: std::snprintf(buf, sizeof buf, "obj#%u", o->serial); break;
  }
  return buf;
}

}  // namespace zy::gdi

using namespace zy::gdi;

// Returns borrowed pointers; the stock objects stay owned by their static holders and the table.
// The DC brush and DC pen are served by the white brush and black pen. An index without an object,
// such as 9, gives null.
HGDIOBJ GetStockObject(int index) {
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return stock_brush(index).get();
  if (index >= WHITE_PEN && index <= NULL_PEN) return stock_pen(index).get();
  if (index == DC_BRUSH) return stock_brush(WHITE_BRUSH).get();
  if (index == DC_PEN) return stock_pen(BLACK_PEN).get();
  if (index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == ANSI_VAR_FONT ||
      index == SYSTEM_FONT || index == DEVICE_DEFAULT_FONT || index == SYSTEM_FIXED_FONT ||
      index == DEFAULT_GUI_FONT)
    return static_cast<Object*>(stock_font().get());
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Keeps only the line style. User-defined and alternate styles lie above PS_INSIDEFRAME and are
  // refused here; ExtCreatePen accepts them.
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) return nullptr;
  auto p = std::make_shared<Pen>();
  p->style = s;
  // A negative width becomes 0, which also keeps the pen out of the geometric branch below.
  p->width = width < 0 ? 0 : width;
  p->color = color & 0xFFFFFF;
  // Wide pens are geometric with round caps and joins; their dash styles draw solid.
  if (p->width > 1) {
    p->geometric = true;
    // For example, PS_DASH with width 3 is stored as a solid geometric pen, while with width 1 it
    // stays dashed. PS_NULL and PS_INSIDEFRAME fall outside the range and are kept.
    if (s >= PS_DASH && s <= PS_DASHDOTDOT) p->style = PS_SOLID;
  }
  return add_handle<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// Validates while filling in a pen that is not yet registered, so an early return just frees it
// and leaves no handle behind.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* style_entries) {
  if (!brush) return nullptr;
  auto p = std::make_shared<Pen>();
  p->extended = true;
  p->style = int(style & PS_STYLE_MASK);
  p->geometric = (style & PS_TYPE_MASK) == DWORD(PS_GEOMETRIC);
  p->cap = int(style & PS_ENDCAP_MASK);
  p->join = int(style & PS_JOIN_MASK);
  if (p->style > PS_ALTERNATE) return nullptr;
  // Cosmetic extended pens are always one pixel wide.
  if (!p->geometric && width != 1) return nullptr;
  // Widths are stored as int, so anything above the largest int is refused before the cast.
  if (width > 0x7FFFFFFF) return nullptr;
  p->width = p->geometric ? int(width) : 1;
  p->color = brush->lbColor & 0xFFFFFF;
  // Done before the user-style check on purpose of order: a null brush turns even a PS_USERSTYLE
  // pen into a null pen, whose dash entries are then neither required nor stored.
  if (brush->lbStyle == BS_NULL) p->style = PS_NULL;
  if (p->style == PS_USERSTYLE) {
    // A user style needs between 1 and 16 entries; they are copied, so the caller's array need not
    // outlive the call.
    if (style_count == 0 || style_count > 16 || !style_entries) return nullptr;
    p->user_style.assign(style_entries, style_entries + style_count);
  }
  return add_handle<HPEN>(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color & 0xFFFFFF;
  return add_handle<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_shared<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return add_handle<HBRUSH>(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto src = lookup<Bitmap>(bitmap, Kind::Bitmap);
  if (!src || src->width <= 0 || src->height <= 0) return nullptr;
  // The brush keeps its own copy: the bitmap may be deleted or drawn on afterwards.
  auto copy = std::make_shared<Bitmap>(*src);
  // The source may be selected into a DC at this moment; the copy is not, so it must not inherit
  // that mark.
  copy->selected_in = 0;
  auto b = std::make_shared<Brush>();
  b->style = BS_PATTERN;
  b->pattern = copy;
  return add_handle<HBRUSH>(b);
}

// Dispatches on the brush style. lbHatch changes meaning with it: a hatch index for BS_HATCHED, a
// bitmap handle for BS_PATTERN. A bad bitmap handle fails in CreatePatternBrush's lookup.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
      auto b = std::make_shared<Brush>();
      b->style = BS_NULL;
      return add_handle<HBRUSH>(b);
    }
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
  }
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto f = std::make_shared<Font>();
  f->lf = *lf;
  // Forces a terminator, since the caller's record may fill the whole name field. A name of 32
  // bytes loses its last one.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return add_handle<HFONT>(f);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strike_out, DWORD char_set,
                  DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Compared with zero before narrowing: a plain cast of 256 to BYTE would give 0 and lose the
  // flag.
  lf.lfItalic = BYTE(italic != 0);
  lf.lfUnderline = BYTE(underline != 0);
  lf.lfStrikeOut = BYTE(strike_out != 0);
  lf.lfCharSet = BYTE(char_set);
  lf.lfOutPrecision = BYTE(out_precision);
  lf.lfClipPrecision = BYTE(clip_precision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch_and_family);
  if (face) {
    // A face name longer than the record holds is cut at a character boundary.
    size_t n = strnlen(face, LF_FACESIZE);
    // True when no terminator was found in the first 32 bytes; a name of 31 bytes still fits
    // whole.
    if (n >= size_t(LF_FACESIZE)) {
      size_t i = 0, keep = 0;
      while (i < size_t(LF_FACESIZE - 1)) {
        // A byte of 0x81 or above is taken as the first of a two-byte character unless the string
        // ends after it. With 30 single-byte characters followed by a two-byte one, i is 30 and 30
        // + 2 exceeds 31, so the name is cut to 30 bytes rather than through the pair.
        size_t step = (static_cast<unsigned char>(face[i]) >= 0x81 && face[i + 1]) ? 2 : 1;
        if (i + step > size_t(LF_FACESIZE - 1)) break;
        i += step;
        keep = i;
      }
      n = keep;
    }
    std::memcpy(lf.lfFaceName, face, n);
    lf.lfFaceName[n] = 0;
  }
  return CreateFontIndirectA(&lf);
}

// Replaces the DC's current object of the same kind and returns the previous one, which callers
// keep to restore later. Null means failure and leaves the selection as it was. Regions answer
// differently, as their case below shows.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  auto dc = dc_of(hdc);
  auto o = lookup_any(obj);
  if (!dc || !o) return nullptr;
  if (dc->recording()) log_call(*dc, "SelectObject(" + fmt_handle(obj) + ")");
  // meta_handle runs first, as an argument, so a creation record it writes lands in the metafile
  // ahead of the select record that refers to it. Only pens, brushes and fonts are recorded here.
  if (dc->meta && (o->kind == Kind::Pen || o->kind == Kind::Brush || o->kind == Kind::Font))
    meta_emit(*dc, kEmrSelectObject, {int32_t(meta_handle(*dc, o, stock_index_of(o.get())))});
  HGDIOBJ prev = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      prev = dc->st.pen.get();
      dc->st.pen = std::static_pointer_cast<Pen>(o);
      break;
    case Kind::Brush:
      prev = dc->st.brush.get();
      dc->st.brush = std::static_pointer_cast<Brush>(o);
      break;
    case Kind::Font:
      prev = static_cast<Object*>(dc->st.font.get());
      dc->st.font = std::static_pointer_cast<Font>(o);
      break;
    case Kind::Region: {
      // A region is handed to SelectClipRgn instead of being kept as a current object, and the
      // return value is that call's integer result cast to a handle, not a previous region.
      int r = SelectClipRgn(hdc, reinterpret_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(intptr_t(r));
    }
    case Kind::Bitmap: {
      // Only memory DCs accept a bitmap.
      if (dc->dc_kind != DcKind::Memory) return nullptr;
      auto bmp = std::static_pointer_cast<Bitmap>(o);
      // Reselecting the current bitmap succeeds; this has to precede the next test, which would
      // otherwise refuse it as already in use.
      if (bmp == dc->st.bitmap) return bmp.get();
      // A bitmap lives in one DC at a time.
      if (bmp->selected_in > 0) return nullptr;
      prev = static_cast<Object*>(dc->st.bitmap.get());
      select_bitmap(*dc, bmp);
      break;
    }
    default: return nullptr;
  }
  return prev;
}

// Deletes drawing objects only; DCs and enhanced metafiles are refused. Stock objects report
// success and stay. A handle still selected in a DC stops resolving at once, but the DC goes on
// drawing with the object through its own shared_ptr.
BOOL DeleteObject(HGDIOBJ obj) {
  auto o = lookup_any(obj);
  if (!o || o->kind == Kind::Dc || o->kind == Kind::EnhMetafile) return FALSE;
  if (o->stock) return TRUE;
  return unregister_object(obj) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  auto o = lookup_any(obj);
  if (!o) return 0;
  switch (o->kind) {
    // The answer depends on which function made the pen, not on its looks: one from ExtCreatePen
    // reports OBJ_EXTPEN even if it is cosmetic and solid.
    case Kind::Pen: return static_cast<Pen*>(o.get())->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::EnhMetafile: return OBJ_ENHMETAFILE;
    case Kind::Dc: {
      auto* dc = static_cast<Dc*>(o.get());
      if (dc->dc_kind == DcKind::Memory) return OBJ_MEMDC;
      if (dc->dc_kind == DcKind::Metafile) return OBJ_ENHMETADC;
      return OBJ_DC;
    }
  }
  return 0;
}

// Both pen types return the one current pen, whichever kind it is. The selection is not changed,
// and no reference is added for the caller.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = dc_of(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.pen.get();
    case OBJ_BRUSH: return dc->st.brush.get();
    case OBJ_FONT: return static_cast<Object*>(dc->st.font.get());
    case OBJ_BITMAP: return static_cast<Object*>(dc->st.bitmap.get());
    default: return nullptr;
  }
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
  auto o = lookup_any(obj);
  if (!o || size < 0) return 0;
  // Shared ending for each kind: a null buffer asks for the size needed, a buffer that is too
  // small gets nothing and returns 0, and otherwise the whole structure is copied. Records are
  // never cut short.
  auto give = [&](const void* src, int n) {
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, src, size_t(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      if (p->extended) {
        EXTLOGPEN e;
        e.elpPenStyle = DWORD(p->style | p->cap | p->join | (p->geometric ? PS_GEOMETRIC : 0));
        e.elpWidth = DWORD(p->width);
        e.elpBrushStyle = p->is_null() ? BS_NULL : BS_SOLID;
        e.elpColor = p->color;
        e.elpNumEntries = DWORD(p->user_style.size());
        if (!p->user_style.empty()) e.elpStyleEntry[0] = p->user_style[0];
        return give(&e, int(sizeof e));
      }
      LOGPEN lp;
      lp.lopnStyle = UINT(p->style);
      lp.lopnWidth.x = p->width;
      lp.lopnColor = p->color;
      return give(&lp, int(sizeof lp));
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->color;
      lb.lbHatch = ULONG_PTR(b->hatch);
      return give(&lb, int(sizeof lb));
    }
    case Kind::Font: return give(&static_cast<Font*>(o.get())->lf, int(sizeof(LOGFONTA)));
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o.get());
      DIBSECTION ds;
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->stride;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      // For a DIB section this points into the bitmap's own storage, so it is usable only while
      // the bitmap lives; other bitmaps report null.
      ds.dsBm.bmBits = b->dib ? b->data.data() : nullptr;
      // A DIB section gives the full DIBSECTION when the buffer has room or only the size is asked
      // for. With a smaller buffer it falls through to the plain BITMAP part, so callers passing
      // sizeof(BITMAP) still succeed.
      if (b->dib && (!out || size >= int(sizeof(DIBSECTION)))) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // A negative height marks rows stored top-down, the usual DIB convention: a top-down
        // bitmap 20 high reports -20 here, while bmHeight stays 20.
        ds.dsBmih.biHeight = b->top_down ? -b->height : b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(b->bpp);
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = DWORD(b->data.size());
        ds.dsBmih.biClrUsed = DWORD(b->palette.size());
        return give(&ds, int(sizeof ds));
      }
      return give(&ds.dsBm, int(sizeof(BITMAP)));
    }
    default: return 0;
  }
}
