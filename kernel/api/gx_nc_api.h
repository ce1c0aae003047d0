#pragma once

// NC text output: the active drawing as strokes for a cutting or plotting program. A comment
// header, then per entity of the entity list a colour record and the polylines and points its
// display already holds, then "*EOF"; every line ends in CR LF. Coordinates are written in
// fixed notation with `precision` decimals (at most 17; larger values are taken as 17).

#include <cstdio>

#include "kernel/zykern_export.h"

class Zy_Pt;
class Zy_Pt_Set;
class Zy_Pt_Sets;

// Writes the active operation's drawing to `path` (CP936). The file is written beside the
// target and renamed over it only when every write succeeded, so a failure leaves any old file
// as it was. False without an active drawing or when the file cannot be written. The header's
// time comes from the platform clock (UTC).
ZYKERN_API bool api_gx_save_nc_file(const char* path, short precision);

// x, y and z, each followed by ","; no line end. 1 (0 for a null file).
ZYKERN_API short write_pt_to_file(const Zy_Pt& p, FILE* file, unsigned short precision);
// "*LINES <n>" and a line of the points; 0 and nothing written for an empty set.
ZYKERN_API short write_ptset_to_file(const Zy_Pt_Set& set, FILE* file, unsigned short precision);
// Per set: "*POINT" and its point for a one-point set, else "*LINES<n>" and a line of the
// points (the first repeated at the end when the sets are closed); empty sets write nothing.
// 0 when there are no sets.
ZYKERN_API short write_ptsets_to_file(const Zy_Pt_Sets& sets, FILE* file,
                                      unsigned short precision);
