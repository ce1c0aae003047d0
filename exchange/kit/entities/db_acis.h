#pragma once

// The edges of ACIS text (SAT) data as kit curves, for exploding regions: straight edges
// become lines, circular ones circles or arcs, elliptical ones ellipses. Spline edges and
// anything else the reader does not know are left out.
//
// Ownership: the returned entities are fresh (not in a database) and owned by the caller.

#include <vector>

#include "exchange/kit/db_object.h"

// SAT text as DXF files of 2000 to 2010 keep it: every character but the space is stored
// as 159 minus its code. Lines already in plain SAT (starting with a digit) are returned as
// they are.
// An A is stored as "^ ", since a caret escapes the character after it.
std::vector<OdString> odAcisDecodeDxfLines(const std::vector<OdString>& lines);
// One line of SAT text in that stored form.
OdString odAcisEncodeDxfLine(const OdString& line);

// The curves of every edge in the SAT data. Malformed data gives fewer curves, never an
// error: a region that cannot be exploded shows nothing rather than failing the import.
// Records are capped at kMaxAcisRecords.
std::vector<OdDbEntityPtr> odAcisEdgeCurves(const std::vector<OdString>& satLines);
constexpr size_t kMaxAcisRecords = 1000000;
