// The ACDSDATA section: binary modeler data by entity handle, read and written.

#include "exchange/kit/entities/db_modeler_acds.h"

#include <string>
#include <string_view>

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/entities/db_modeler_entity.h"

namespace {

// One data record: the entity's handle and, in its "ASM_Data" part, the declared length and
// the bytes.
struct Record {
  // Zero until a 320 group gives it; a record still at zero is skipped.
  uint64_t handle = 0;
  // No size equals -1, so a record without its length is refused as well.
  int64_t declared = -1;
  std::vector<uint8_t> data;
  bool bad = false;
  // Set only for an ACDSRECORD, so that the schemas and other items of the section pass unread.
  bool any = false;
};

// Ends a record: checks it whole, then hands its bytes to the entity once the handle resolves. The
// callback holds the reader by reference, so the reader must outlive it.
void give(OdDxfEntityIn& in, Record& r) {
  if (!r.any) return;
  // A declared length of 300 with 254 bytes read skips the whole record and notes a repair;
  // partial data never reaches an entity.
  if (r.bad || r.handle == 0 || r.data.empty() || r.declared != int64_t(r.data.size())) {
    in.repaired("modeler data records of bad form skipped");
    return;
  }
  in.later(r.handle, [&in, data = std::move(r.data)](const OdDbObjectId& id) mutable {
    auto m = odOpen<OdDbModelerEntity>(id);
    if (!m) {
      in.repaired("modeler data records naming no solid, region or body skipped");
      return;
    }
    m->setModelerVersion(2);
    m->setBinaryData(std::move(data));
    m->setDataInStorage(false);
  });
}

}  // namespace

// Consumes the section through its ENDSEC. Each 0 group closes the record before it and may start
// a new one.
void odDxfReadAcdsData(OdDxfTokenizer& tok, OdDxfEntityIn& in) {
  OdDxfGroup g;
  Record r;
  std::string part;  // the part of the record the groups belong to (its last 2 group)
  while (tok.next(g)) {
    if (g.code == 0) {
      // Comes before the ENDSEC test, or the last record of the section would be lost.
      give(in, r);
      r = Record();
      part.clear();
      if (g.text == "ENDSEC") return;
      r.any = g.text == "ACDSRECORD";
    } else if (r.any && !r.bad) {
      // A malformed value spoils its record only.
      try {
        if (g.code == 2) part = std::string(g.text);
        else if (part == "AcDbDs::ID" && g.code == 320) r.handle = g.asHandle();
        else if (part == "ASM_Data" && g.code == 94) r.declared = g.asInt();
        else if (part == "ASM_Data" && g.code == 310) g.appendBinary(r.data);
      } catch (const OdError&) {
        // The record's remaining groups are then ignored up to the next 0 group, where give
        // reports it.
        r.bad = true;
        r.data.clear();
      }
    }
    tok.release();
  }
  // Reached only when the groups run out before an ENDSEC.
  odThrow(eUnexpectedEndOfFile);
}

namespace {

// The schemas every such section opens with: two of data (thumbnails and modeler data) with
// their attributes, then the attributes' own.
void writeSchemas(OdDxfSink& out) {
  const char* const data[][2] = {{"AcDb_Thumbnail_Schema", "Thumbnail_Data"},
                                 {"AcDb3DSolid_ASM_Data", "ASM_Data"}};
  // The data schemas take the numbers 0 and 1, the attributes' own 2 to 5.
  for (int s = 0; s < 2; ++s) {
    out.str8(0, "ACDSSCHEMA");
    out.i(90, s);
    out.str8(1, data[s][0]);
    out.str8(2, "AcDbDs::ID");
    out.i(280, 10);
    out.i(91, 8);
    out.str8(2, data[s][1]);
    out.i(280, 15);
    out.i(91, 0);
    const char* const attrs[] = {"AcDbDs::TreatedAsObjectData", "AcDbDs::Legacy", "AcDs:Indexable",
                                 "AcDbDs::HandleAttribute"};
    for (int a = 0; a < 4; ++a) {
      out.str8(101, "ACDSRECORD");
      // The first two attributes refer to the data schema by its number, the last two to its ID
      // column by name.
      if (a < 2) out.i(95, s);
      else out.str8(1, "AcDbDs::ID");
      // Names the attribute's own schema: the fourth, a = 3, points at 5, the number the last loop
      // below gives it. Both attribute lists must therefore keep the same order.
      out.i(90, a + 2);
      out.str8(2, attrs[a]);
      out.i(280, a < 3 ? 1 : 7);
      out.i(a < 3 ? 291 : 282, 1);
    }
  }
  struct Attr {
    const char* schema;
    const char* name;
    int type;
  };
  const Attr attrs[] = {{"AcDbDs::TreatedAsObjectDataSchema", "AcDbDs::TreatedAsObjectData", 1},
                        {"AcDbDs::LegacySchema", "AcDbDs::Legacy", 1},
                        {"AcDbDs::IndexedPropertySchema", "AcDs:Indexable", 1},
                        {"AcDbDs::HandleAttributeSchema", "AcDbDs::HandleAttribute", 7}};
  for (int a = 0; a < 4; ++a) {
    out.str8(0, "ACDSSCHEMA");
    out.i(90, a + 2);
    out.str8(1, attrs[a].schema);
    out.str8(2, attrs[a].name);
    out.i(280, attrs[a].type);
    const bool handles = attrs[a].type == 7;
    out.i(91, handles ? 1 : 0);
    if (handles) out.i(284, 1);
  }
}

}  // namespace

void odDxfWriteAcdsData(OdDxfSink& out, const std::vector<OdDxfAcdsRecord>& records) {
  // A drawing without modeler data gets no section, not even the schemas.
  if (records.empty()) return;
  out.str8(0, "SECTION");
  out.str8(2, "ACDSDATA");
  out.i(70, 2);
  out.i(71, 2);
  writeSchemas(out);
  constexpr size_t kChunk = 127;
  for (const OdDxfAcdsRecord& r : records) {
    const std::vector<uint8_t>& d = *r.data;
    out.str8(0, "ACDSRECORD");
    // Schema 1, the modeler data one from writeSchemas.
    out.i(90, 1);
    out.str8(2, "AcDbDs::ID");
    out.i(280, 10);
    out.handle(320, r.handle);
    out.str8(2, "ASM_Data");
    out.i(280, 15);
    // The size of all the chunks together, which the reader compares with the bytes it has joined.
    out.i(94, int64_t(d.size()));
    // 300 bytes go out as groups of 127, 127 and 46.
    for (size_t k = 0; k < d.size(); k += kChunk) out.bin(310, d.data() + k, std::min(kChunk, d.size() - k));
  }
  out.str8(0, "ENDSEC");
}
