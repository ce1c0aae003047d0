#pragma once

// Plane-geometry routines the kernel exports for its mesh metrics and for hosts: points along
// a direction, apex points, angles at a vertex, projections, distances, segment overlap,
// line crossings, triangle centroid and area, and breaking entities into straight segments.
// All work in the XY plane and keep no state; angles are radians counter-clockwise from +x.

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class Zy_Void_List;

// p1 + unit(p2 - p1) * len, in 3-D.
ZYKERN_API Zy_Pt Get_ptonlinebylength(Zy_Pt p1, Zy_Pt p2, double len);
// (p.x + len cos angle, p.y + len sin angle, 0).
ZYKERN_API Zy_Pt Get_ptonlinebylength(Zy_Pt p, double angle, double len);
// The two points at distance h from the middle of p1-p2, square to it (z 0).
ZYKERN_API void Get_toppoint(Zy_Pt p1, Zy_Pt p2, double h, Zy_Pt& out1, Zy_Pt& out2);
// Counter-clockwise angle from ray vertex->a to ray vertex->c, in (0, 2pi]; equal directions
// give 2pi below pi and 0 from pi on.
ZYKERN_API double getangleby3pt(Zy_Pt a, Zy_Pt vertex, Zy_Pt c);
ZYKERN_API Zy_Pt mid_pt(Zy_Pt p1, Zy_Pt p2);
// c lies between a and b: the directions c->a and c->b are opposite within 0.0001 radians.
ZYKERN_API bool is_in_line(Zy_Pt a, Zy_Pt b, Zy_Pt c);
// Foot of the perpendicular from p on the line through a and b.
ZYKERN_API Zy_Pt get_ptshadow_in_line(Zy_Pt p, Zy_Pt a, Zy_Pt b);
// Distance from p to the segment a-b.
ZYKERN_API double get_len_ptandline(Zy_Pt p, Zy_Pt a, Zy_Pt b);
// Quick test: the segments share an end point or their boxes overlap (touching counts).
ZYKERN_API bool lines_is_intersection(Zy_Pt a, Zy_Pt b, Zy_Pt c, Zy_Pt d);
// Centroid of triangle a, b, c (z 0).
ZYKERN_API void get_ptmidlineintersection(Zy_Pt& a, Zy_Pt& b, Zy_Pt& c, Zy_Pt& out);
ZYKERN_API double area_by_3_pt(Zy_Pt a, Zy_Pt b, Zy_Pt c);
// (p1.x + len cos t, p1.y + len sin t, p1.z), t = direction of p2 - p1 plus ang.
ZYKERN_API Zy_Pt get_ptby_len_ang_onvec(Zy_Pt p1, Zy_Pt p2, double len, double ang);
// Crossing of the infinite lines a-b and c-d; false (out untouched) when they are parallel.
ZYKERN_API bool lines_is_intersect(Zy_Pt& a, Zy_Pt& b, Zy_Pt& c, Zy_Pt& d, Zy_Pt& out);
// Crossing of the line through p at direction a1 and the line through q at direction a2
// (z 0); false (out untouched) when they are parallel.
ZYKERN_API bool lines_is_intersect(Zy_Pt& p, double a1, Zy_Pt& q, double a2, Zy_Pt& out);
// Appends a new Zy_Segment (owned by the caller) for each straight piece of the display
// polylines of the curve entities listed, group members included.
ZYKERN_API void api_gx_geom_2_segments(Zy_Void_List& entities, Zy_Void_List& segments);
