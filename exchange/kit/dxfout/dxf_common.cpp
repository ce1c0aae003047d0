/*
 * Turns database state into group code and value pairs on a borrowed sink. The header writers put
 * a group 9 name before each value and choose the value's group by a kind letter; the drawing
 * extents are measured afresh from the entities. Extended data goes out one value at a time, with
 * long texts split by their encoded size. The remaining functions supply what a save needs around
 * that: its date, its code page, free dimension block names and a warning about properties left
 * out.
 */
#include "exchange/kit/dxfout/dxf_common.h"

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"

namespace {

// Limits are planar and go out with two coordinates; other point variables get three.
bool isTwoD(std::string_view name) {
  return name == "LIMMIN" || name == "LIMMAX" || name == "PLIMMIN" || name == "PLIMMAX";
}

// The value's group has to follow the name directly, so callers make sure there is a value first.
void var(OdDxfSink& out, const char* name) { out.str8(9, std::string("$") + name); }

}  // namespace

namespace {

bool finite3(const OdGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

bool odDxfBlockExtents(const OdDbObjectId& blockId, OdGeExtents3d& ext) {
  // Reset first, so that a missing block does not leave an earlier box in the caller's variable.
  ext = OdGeExtents3d();
  auto block = odOpen<OdDbBlockTableRecord>(blockId);
  if (!block) return false;
  for (auto it = block->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr ent = it.entity();
    if (!ent || odCast<OdDbViewport>(ent)) continue;
    OdGeExtents3d e;
    // An entity reaching past the doubles (a circle of radius 1e308 at 1e308) is written
    // whole; the extents, which no file could hold then, leave it out.
    if (ent->getGeomExtents(e) == eOk && finite3(e.min) && finite3(e.max)) ext.addExt(e);
  }
  return ext.isValid();
}

double odDxfSaveDate(const OdDxfWriteOptions& options) {
  return options.now != 0 ? options.now
                          : OdDbDatabase::julianFromUnix(double(std::time(nullptr)));
}

void odDxfWriteHeaderVars(OdDxfSink& out, OdDbDatabase* db, std::span<const char* const> names,
                          double now) {
  OdGeExtents3d model, paper;
  const bool haveModel = odDxfBlockExtents(db->getModelSpaceId(), model);
  const bool havePaper = odDxfBlockExtents(db->getPaperSpaceId(), paper);
  for (const char* name : names) {
    const OdDbHeaderVarInfo* info = OdDbDatabase::headerVarInfo(odWide(name));
    // Checked before var() writes the name, or an unknown variable would leave a group 9 with no
    // value behind it.
    if (!info) continue;
    const std::string n = name;
    OdResBufPtr v = db->getSysVar(odWide(name));
    var(out, name);
    switch (info->kind) {
      case 'I': out.i(info->code, v->getInt32()); break;
      case 'D': out.d(info->code, v->getDouble()); break;
      case 'T':
        // The creation dates stay; the update dates are this save.
        out.d(info->code, (n == "TDUPDATE" || n == "TDUUPDATE") ? now : v->getDouble());
        break;
      case 'P': {
        OdGePoint3d p = v->getPoint3d();
        // The stored point gives way only to a measured one; an empty space keeps what the
        // variable holds.
        if (n == "EXTMIN" && haveModel) p = model.min;
        if (n == "EXTMAX" && haveModel) p = model.max;
        if (n == "PEXTMIN" && havePaper) p = paper.min;
        if (n == "PEXTMAX" && havePaper) p = paper.max;
        out.pt(10, p, isTwoD(n) ? 2 : 3);
        break;
      }
      // A reference goes out as the handle of its record, so the id is asked for and `v` is not
      // used.
      case 'R': out.handle(info->code, db->headerVarId(odWide(name)).getHandle()); break;
      default: out.str(info->code, v->getString()); break;
    }
  }
}

void odDxfWriteHeaderDimVars(OdDxfSink& out, OdDbDatabase* db, bool (*keep)(int code)) {
  const OdDbDimVars& dv = db->dimVars();
  for (int k = 0; k < OdDbDimVars::kCount; ++k) {
    const OdDimVarInfo& info = OdDbDimVars::info(OdDimVar(k));
    // The filter sees the style code, while the value below goes out under the header's own
    // groups, such as 40 for a real.
    if (keep && !keep(info.code)) continue;
    var(out, info.name);
    const OdDbDimVars::Value& value = dv.get(OdDimVar(k));
    switch (info.kind) {
      case 'D': out.d(40, std::get<double>(value)); break;
      case 'S': out.str(1, std::get<OdString>(value)); break;
      case 'H': {
        auto rec = odOpen<OdDbSymbolTableRecord>(std::get<OdDbObjectId>(value));
        const OdString name = rec ? rec->getName() : OdString();
        out.str(std::string_view(info.name) == "DIMTXSTY" ? 7 : 1, name);
        break;
      }
      default: out.i(70, std::get<int32_t>(value)); break;
    }
  }
}

OdString odDxfFreeDimBlockName(const OdDbBlockTable* blocks, int& number) {
  OdString name;
  // Counting up comes before the test: with `number` at 4 and *D5 taken, the result is *D6 and
  // `number` ends at 6. The next call starts past it, so a name is not given twice even before its
  // block exists.
  do name = u"*D" + odWide(std::to_string(++number));
  while (blocks && !blocks->getAt(name, true).isNull());
  return name;
}

void odDxfForEachLayoutEntity(OdDbDatabase* db,
                              const std::function<void(const OdDbEntity*, bool)>& fn) {
  for (auto [id, paper] : {std::pair{db->getModelSpaceId(), false},
                           std::pair{db->getPaperSpaceId(), true}}) {
    auto r = odOpen<OdDbBlockTableRecord>(id);
    if (!r) continue;
    for (auto it = r->newIterator(); !it.done(); it.step())
      if (OdDbEntityPtr e = it.entity()) fn(e.get(), paper);
  }
}

void odDxfWriteXDataString(OdDxfSink& out, int code, const OdString& s) {
  const std::u16string_view all(s);
  auto fits = [&](size_t start, size_t len) {
    return out.encode(all.substr(start, len)).size() <= kOdDxfMaxXDataString;
  };
  size_t start = 0;
  // The test comes last so that an empty text still writes one empty item.
  do {
    // Every character takes at least one byte, so no piece is longer than the limit.
    size_t len = std::min(all.size() - start, kOdDxfMaxXDataString);
    if (!fits(start, len)) {
      // Needs an encoded size that grows with the length. `hi` is known not to fit and `lo` = 1 is
      // taken to fit. Were the limit 255 bytes, 200 characters of 3 bytes each would be cut at 85.
      size_t lo = 1, hi = len;  // the longest fitting length lies in [lo, hi)
      while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (fits(start, mid) ? lo : hi) = mid;
      }
      len = lo;
      const char16_t last = all[start + len - 1];
      // The first half of a surrogate pair moves to the next piece; `len > 1` keeps at least one
      // unit here, so that `start` advances.
      if (len > 1 && last >= 0xD800 && last < 0xDC00) --len;
    }
    out.str(code, all.substr(start, len));
    start += len;
  } while (start < all.size());
}

bool odDxfWriteXDataValue(OdDxfSink& out, const OdResBuf* rb) {
  const int code = rb->restype();
  // Only code 1000 may be split: a name or control string cut into several items would mean
  // something else.
  if (code == 1000) odDxfWriteXDataString(out, 1000, rb->getString());
  else if (code >= 1001 && code <= 1003) out.str(code, rb->getString());
  else if (code >= 1010 && code <= 1013) out.pt(code, rb->getPoint3d());
  else if (code >= 1040 && code <= 1042) out.d(code, rb->getDouble());
  else if (code == 1070 || code == 1071) out.i(code, rb->getInt32());
  else return false;
  return true;
}

OdCodePageId odDxfFileCodePage(OdDbDatabase* db, OdString& name) {
  OdResBufPtr rb = db->getSysVar(u"DWGCODEPAGE");
  name = rb && rb->holdsString() ? rb->getString() : OdString();
  bool known = false;
  const OdCodePageId cp = odDxfCodePageByName(odUtf8(name), &known);
  // Only the declared name changes here. The page the lookup returns for an unknown name has to be
  // this one too, or header and texts would disagree.
  if (!known) name = u"ANSI_1252";
  return cp;
}

void odDxfWriteSummary(OdDxfSink& out, const OdDbDatabase& db, int version) {
  if (version < OdDb::vAC25) return;
  out.str8(9, "$LASTSAVEDBY");
  out.str(1, db.getSysVar(u"LASTSAVEDBY")->getString());
  for (const auto& [name, value] : db.summaryInfo().custom) {
    out.str8(9, "$CUSTOMPROPERTYTAG");
    out.str(1, name);
    out.str8(9, "$CUSTOMPROPERTY");
    out.str(1, value);
  }
}

void odNoteSummaryUnkept(OdDbHostAppServices* host, const OdDbSummaryInfo& summary,
                         const char* form, bool named) {
  std::vector<const char*> left = summary.textsHeld();
  // All named properties count as one entry: three texts and five properties are reported as 4.
  if (named && !summary.custom.empty()) left.push_back("named properties");
  if (!host || left.empty()) return;
  std::string list;
  for (const char* n : left) list += (list.empty() ? "" : ", ") + std::string(n);
  host->warning(odWide(std::string(form) + ": " +
                       odCounted(left.size(), "drawing {property|properties}") +
                       " not kept in this form: " + list));
}
