#pragma once

#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Pt_List;

// Plane geometry routines. They work in x and y unless a line says otherwise; angles are
// radians counter-clockwise from the x axis. Routines that fill caller arrays take the
// array's point count and refuse counts below their minimum or above ZY_MAX_POINTS.

// Crossing of the line through p1 along d1 and the line through p2 along d2 (x and y; z of
// the result from the first line). False when either direction is zero or the lines are
// parallel.
ZYBASE_API bool api_gx_lines_intersection(const Zy_Pt& p1, const Zy_Vec& d1, const Zy_Pt& p2,
                                          const Zy_Vec& d2, Zy_Pt& out);
// Every crossing of polyline a (na points) with polyline b (nb points), ends included,
// appended to out in the order of a's segments; each node's flag is the index of the segment
// of b that is crossed. Parallel overlapping segments give no crossing. Returns true when
// at least one crossing was found; false for null arrays or counts below 2.
ZYBASE_API bool api_gx_lines_intersection(const Zy_Pt* a, int na, const Zy_Pt* b, int nb,
                                          Zy_Pt_List& out);
// The circle through three points (in x and y; centre z from p1). False when two points
// coincide or the three are collinear.
ZYBASE_API bool api_gx_get_3ptcircle(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3,
                                     Zy_Pt& centre, double& radius);
// Foot of the perpendicular from p on the line through q along dir (in 3D; dir need not be
// unit length). q itself when dir is zero.
ZYBASE_API Zy_Pt proj_pt_to_line(const Zy_Pt& p, const Zy_Pt& q, const Zy_Vec& dir);
// Angle in [0, 2pi) that turns 'from' onto 'to' counter-clockwise about axis (both projected
// on the plane normal to axis). 0 when either vector has no part in that plane.
ZYBASE_API double angle_between(const Zy_Vec& from, const Zy_Vec& to,
                                const Zy_Vec& axis = Zy_Vec(0.0, 0.0, 1.0));
// n points (n >= 2) of the circle about centre, counter-clockwise from 'from' to 'to' at
// equal angle steps; the first point is 'from' and the last 'to' as given, the others at
// radius in the plane z = centre.z. Equal directions give a full turn.
ZYBASE_API bool arc_to_ptset(const Zy_Pt& centre, double radius, const Zy_Pt& from,
                             const Zy_Pt& to, int n, Zy_Pt* pts);
// The same from a start and an end angle: counter-clockwise from start to end (an end not
// above start adds whole turns; a sweep above one turn is cut to one turn).
ZYBASE_API bool arc_to_ptset(const Zy_Pt& centre, double radius, double start, double end, int n,
                             Zy_Pt* pts);
// n points (n >= 2) of the ellipse with the given half axes whose major axis makes 'rotation'
// with the x axis, from parameter start to parameter end counter-clockwise (P(t) = centre +
// major cos t along the major axis + minor sin t across it), equal parameter steps.
ZYBASE_API bool ellipse_arc_to_ptset(const Zy_Pt& centre, double major, double minor,
                                     double start, double end, double rotation, int n,
                                     Zy_Pt* pts);
// Signed area of the polygon pts[0..n) in x and y, the closing edge implied: positive for a
// counter-clockwise polygon. 0 for null or n < 3.
ZYBASE_API double cal_pts_area(const Zy_Pt* pts, int n);
// Length of the polyline pts[0..n) (in 3D); the closing edge does not count (repeat the first
// point to measure a closed polygon). 0 for null or n < 2.
ZYBASE_API double cal_perimeter(const Zy_Pt* pts, int n);
// True when p lies inside the polygon pts[0..n) or on its boundary (within resabs), even-odd
// rule in x and y; false for null or n < 3.
ZYBASE_API bool is_pos_in_region(const Zy_Pt& p, const Zy_Pt* pts, int n);
// Reverses pts[0..n) in place; nothing for null or n < 2.
ZYBASE_API void api_gx_reverse_pts(Zy_Pt* pts, int n);
// True when path ends in "." followed by ext, compared as zy::iequals_mbcs does (ASCII
// letters without case, double-byte characters exactly).
ZYBASE_API bool is_file_ext(const char* path, const char* ext);
