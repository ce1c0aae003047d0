#pragma once

// The ACDSDATA section of a DXF file of 2013 or later: where the binary modeler data of its
// regions, 3-D solids and bodies lies, one record per entity named by its handle.
//
// Ownership: nothing is kept beyond the call; the entities get their data by value.

#include <cstdint>
#include <vector>

class OdDxfTokenizer;
class OdDxfEntityIn;
class OdDxfSink;

// Reads the section from after its name to its end and gives each modeler entity a record
// names its binary data, once the file is read. Records of bad length or hexadecimal, or
// naming no modeler entity, are skipped and reported as repairs.
void odDxfReadAcdsData(OdDxfTokenizer& tok, OdDxfEntityIn& in);

// One entity's binary modeler data, by the handle the written file gives the entity.
struct OdDxfAcdsRecord {
  uint64_t handle = 0;
  const std::vector<uint8_t>* data = nullptr;
};

// Writes the whole section (its schemas and a record for each entity); nothing when there
// are no records.
void odDxfWriteAcdsData(OdDxfSink& out, const std::vector<OdDxfAcdsRecord>& records);
