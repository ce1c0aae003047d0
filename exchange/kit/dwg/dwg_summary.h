#pragma once

// The summary section of DWG 2004 and later ("AcDb:SummaryInfo"): the drawing's title,
// subject, author, keywords, comments, last saver, revision number and hyperlink base, each a
// 16-bit count of characters (its terminating zero counted) and the characters, bytes of the
// file's code page before 2007 and UTF-16 from 2007; the editing time, creation and update
// dates, each as whole days and milliseconds; a 16-bit count of named properties, each a name
// and a value in the same text form; then two 32-bit values, zero in the files seen.
//
// Ownership: plain values; the section's bytes are the caller's.

#include <cstdint>
#include <span>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/od_string.h"

struct DwgSummary {
  OdDbSummaryInfo info;
  OdString lastSavedBy, hyperlinkBase;
  double editingTime = 0;           // days
  double created = 0, updated = 0;  // Julian dates
};

// Reads the section of a file of `version` (kit numbering) in code page `cp`; false when it
// does not hold together (a text or a count reaching past its end).
bool odDwgReadSummary(std::span<const uint8_t> section, int version, OdCodePageId cp,
                      DwgSummary& out);

// The section for a file of `version` in code page `cp`. Texts longer than the 16-bit count
// holds are cut, and counted in `cut` when given.
std::vector<uint8_t> odDwgSummarySection(const DwgSummary& summary, int version, OdCodePageId cp,
                                         size_t* cut = nullptr);

// What `db` gives the section: its summary, its last saver, hyperlink base and editing time,
// with the creation and update dates the file's header carries.
DwgSummary odDwgSummaryOf(const OdDbDatabase& db, double created, double updated);

// How the section is stored, the file's first: AutoCAD keeps it uncompressed in one page of
// 0x80 bytes. Readers (LibreDWG) take such a page only with 0x20 bytes to spare, and no page of
// this section over 0x100 bytes: a longer summary goes in compressed pages of 0x100.
struct DwgSummaryPages {
  size_t size;
  bool compressed;
};
inline DwgSummaryPages odDwgSummaryPages(size_t sectionSize) {
  return sectionSize + 0x20 <= 0x80 ? DwgSummaryPages{0x80, false} : DwgSummaryPages{0x100, true};
}
