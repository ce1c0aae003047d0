#include "exchange/kit/dwg/dwg_forms.h"

#include <algorithm>
#include <variant>

#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/od_string.h"

namespace {

enum class Bit : uint8_t {
  BS,
  BL,
  BD,
  B,
  RC,
  Text,
  SoftRef,  // a soft pointer
  HardRef,  // a hard pointer
  Sub,      // a subclass marker: DXF only
};

struct Field {
  Bit bit;
  int code;
  const char* sub = nullptr;  // the marker's text
  int since = 0;              // the first version that has the field
};

struct Form {
  OdDbOpaqueClass cls;
  std::span<const Field> fields;
};

constexpr Field kScale[] = {
    {Bit::Sub, 100, "AcDbScale"}, {Bit::BS, 70}, {Bit::Text, 300}, {Bit::BD, 140}, {Bit::BD, 141}, {Bit::B, 290},
};

constexpr Field kDictionaryVar[] = {
    {Bit::Sub, 100, "DictionaryVariables"}, {Bit::RC, 280}, {Bit::Text, 1},
};

const Form* formOf(std::string_view kind) {
  static const std::pair<std::string_view, Form> kForms[] = {
      {"SCALE", {{"SCALE", "AcDbScale", "ObjectDBX Classes", 1153, false}, kScale}},
      {"DICTIONARYVAR", {{"DICTIONARYVAR", "AcDbDictionaryVar", "ObjectDBX Classes", 0, false}, kDictionaryVar}},
  };
  for (const auto& [name, form] : kForms)
    if (name == kind) return &form;
  return nullptr;
}

bool has(const Field& f, int version) { return version >= f.since; }

// Where a 2007+ record's own fields end: before its strings, their size and their flag; 0 when
// that tail is damaged.
size_t fieldsEnd(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  if (r.handleBit <= r.bodyBit || r.handleBit > in.bitSize()) return 0;
  if (r.version < OdDb::vAC27) return r.handleBit;
  const DwgBitReader s = odDwgStringStream(in, r.handleBit);
  if (s.failed()) return 0;
  const size_t end = s.size() ? s.bitPos() : r.handleBit - 1;
  return end >= r.bodyBit ? end : 0;
}

}  // namespace

const OdDbOpaqueClass* odDwgFormClass(std::string_view kind) {
  const Form* form = formOf(kind);
  return form ? &form->cls : nullptr;
}

int odDwgFormEarliest(std::string_view kind, int version) {
  int earliest = OdDb::vAC23;
  if (const Form* form = formOf(kind))
    for (const Field& f : form->fields)
      if (has(f, version)) earliest = std::max(earliest, f.since);
  return std::min(earliest, version);
}

bool odDwgFormRead(std::string_view kind, const OdDwgRawRecord& r, OdCodePageId cp, uint64_t self,
                   const DwgIdResolver& ids, std::vector<OdDbXrecordItem>& out, std::vector<uint64_t>* reactors) {
  out.clear();
  const Form* form = formOf(kind);
  if (!form || r.entity || r.type) return false;
  const size_t end = fieldsEnd(r);
  if (!end || r.endBit > r.bytes.size() * 8) return false;
  DwgBitReader data(r.bytes.data(), r.bytes.size()), handles(r.bytes.data(), r.bytes.size());
  data.setBitPos(r.bodyBit);
  data.limitBits(end);
  handles.setBitPos(r.handleBit);
  handles.limitBits(r.endBit);
  DwgBitReader strings;
  if (r.version >= OdDb::vAC27) {
    DwgBitReader whole(r.bytes.data(), r.bytes.size());
    strings = odDwgStringStream(whole, r.handleBit);
  }
  // The common part: the reactors' count, whether the extension dictionary is left out (2004
  // on), whether the object has binary data of its own (2013 on; never for these kinds).
  const int32_t count = data.bitLong();
  if (r.version >= OdDb::vAC25) data.bit();
  if (r.version >= OdDb::vAC31 && data.bit()) return false;
  if (data.failed() || count != r.reactors) return false;
  DwgArchive ar(data, handles, r.version, cp, self, &ids, r.version >= OdDb::vAC27 ? &strings : nullptr);
  ar.handle();  // the owner
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t h = ar.handle();
    if (reactors && h) reactors->push_back(h);
  }
  if (r.xdict) ar.handle();
  for (const Field& f : form->fields) {
    if (!has(f, r.version)) continue;
    OdDbXrecordItem& item = out.emplace_back();
    item.code = f.code;
    int n = 0;
    switch (f.bit) {
      case Bit::BS: ar.bs(n), item.value = int64_t(n); break;
      case Bit::BL: ar.bl(n), item.value = int64_t(n); break;
      case Bit::RC: ar.rc(n), item.value = int64_t(n); break;
      case Bit::B: {
        bool b = false;
        ar.b(b);
        item.value = int64_t(b);
        break;
      }
      case Bit::BD: {
        double d = 0;
        ar.bd(d);
        item.value = d;
        break;
      }
      case Bit::Text: {
        OdString s;
        ar.text(s);
        item.value = std::move(s);
        break;
      }
      case Bit::SoftRef:
      case Bit::HardRef: {
        OdDbObjectId id;
        ar.id(id);
        item.value = id;
        break;
      }
      case Bit::Sub: item.value = odWide(f.sub); break;
    }
  }
  if (ar.failed() || data.bitPos() != end) {
    out.clear();
    if (reactors) reactors->clear();
    return false;
  }
  return true;
}

bool odDwgFormWrite(std::string_view kind, std::span<const OdDbXrecordItem> groups, DwgArchive& ar) {
  const Form* form = formOf(kind);
  if (!form || ar.isReading()) return false;
  size_t at = 0;
  for (const Field& f : form->fields) {
    if (!has(f, ar.version())) continue;
    if (at == groups.size() || groups[at].code != f.code) return false;
    const auto& v = groups[at++].value;
    const int64_t* n = std::get_if<int64_t>(&v);
    switch (f.bit) {
      case Bit::Sub: {
        const OdString* s = std::get_if<OdString>(&v);
        if (!s || *s != odWide(f.sub)) return false;
        break;
      }
      case Bit::BS:
      case Bit::BL:
      case Bit::RC:
      case Bit::B: {
        if (!n) return false;
        int i = int(*n);
        bool b = *n != 0;
        f.bit == Bit::BS ? ar.bs(i) : f.bit == Bit::BL ? ar.bl(i) : f.bit == Bit::RC ? ar.rc(i) : ar.b(b);
        break;
      }
      case Bit::BD: {
        double d = n ? double(*n) : 0;
        if (const double* p = std::get_if<double>(&v)) d = *p;
        else if (!n) return false;
        ar.bd(d);
        break;
      }
      case Bit::Text: {
        const OdString* s = std::get_if<OdString>(&v);
        if (!s) return false;
        OdString t = *s;
        ar.text(t);
        break;
      }
      case Bit::SoftRef:
      case Bit::HardRef: {
        const OdDbObjectId* id = std::get_if<OdDbObjectId>(&v);
        if (!id) return false;
        OdDbObjectId t = *id;
        ar.id(t, f.bit == Bit::SoftRef ? 4 : 5);
        break;
      }
    }
  }
  return at == groups.size();
}
