#pragma once

// Entity construction for hosts: the twins of the creation functions that build an entity
// without filing it anywhere, so the caller decides where it goes (and deletes it when it
// does not add it). A function taking a pointer by reference makes a new entity into a null
// pointer; the functions that say so update an entity already there in place, through its
// property setters (so each change is recorded for undo). Functions returning long give the
// entity's handle, 0 when nothing was made. Counts are checked against the point cap before
// anything is allocated.

#include "kernel/zykern_export.h"

class GX_Arc;
class GX_Bspline;
class GX_Circle;
class GX_Drawing;
class GX_Ellipse_Arc;
class GX_Fubian;
class GX_Image;
class GX_Leader;
class GX_Line;
class GX_Lines;
class GX_Object;
class GX_Polygon_Mesh;
class GX_Polyline;
class GX_Solid;
class GX_Text;
class Zy_Pt;
class Zy_Pt_List;
class Zy_Tran;
class Zy_Void_List;

// New line, or the existing one's ends set (no coincidence test).
ZYKERN_API void api_gx_make_line(GX_Line*& line, const Zy_Pt& start, const Zy_Pt& end);
// False for an empty list; the vertex set (new, or the existing entity's) := the points.
ZYKERN_API bool api_gx_make_lines(GX_Lines*& lines, const Zy_Pt_List& points);
// A new vertex list of `count` vertices at the origin; false for a count outside the cap.
ZYKERN_API bool api_gx_make_lines(GX_Lines*& lines, int count);
// False for an empty list; the corners (new, or the existing solid's) := the points.
ZYKERN_API bool api_gx_make_solid(GX_Solid*& solid, const Zy_Pt_List& points);
// Four corner arrays into a corner set of `count` (a smaller set takes the first corners).
ZYKERN_API bool api_gx_make_solid(GX_Solid*& solid, const double* c1, const double* c2,
                                  const double* c3, const double* c4, int count);
// False for an empty list; an existing spline is left as it is (true); else a new spline
// through the points as fit points.
ZYKERN_API bool api_gx_make_spline(GX_Bspline*& spline, const Zy_Pt_List& points);
// Built; the pointer always receives a new spline. False for fewer than two points.
ZYKERN_API bool api_gx_make_bspline(GX_Bspline*& spline, const Zy_Pt* fit, int n, double sx,
                                    double sy, double sz, double ex, double ey, double ez);
ZYKERN_API bool api_gx_make_bspline(GX_Bspline*& spline, short degree, const Zy_Pt* control,
                                    int n, const double* knots, int knot_count, double sx,
                                    double sy, double sz, double ex, double ey, double ez);

// False (pointer unchanged) for a radius within the base tolerance of 0.
ZYKERN_API bool api_gx_make_circle(GX_Circle*& circle, const Zy_Pt& centre, double radius);
// The circle through three points; false when they give none.
ZYKERN_API bool api_gx_make_circle_3pt(GX_Circle*& circle, const Zy_Pt& p1, const Zy_Pt& p2,
                                       const Zy_Pt& p3);
ZYKERN_API void api_gx_make_arc(GX_Arc*& arc, const Zy_Pt& centre, double radius, double start,
                                double end);
// Radius |start - centre|, angles of start and end about the centre.
ZYKERN_API void api_gx_make_arc_cse(GX_Arc*& arc, const Zy_Pt& centre, const Zy_Pt& start,
                                    const Zy_Pt& end);
// The arc from start through middle to end; nothing when the pointer holds an arc or the
// points give no circle.
ZYKERN_API void api_gx_make_arc_sme(GX_Arc*& arc, const Zy_Pt& start, const Zy_Pt& middle,
                                    const Zy_Pt& end);
ZYKERN_API void api_gx_make_arc_sem(GX_Arc*& arc, const Zy_Pt& start, const Zy_Pt& end,
                                    const Zy_Pt& middle);
ZYKERN_API bool api_gx_make_ellipse_arc(GX_Ellipse_Arc*& arc, const Zy_Pt& centre, double major,
                                        double minor, double rotation, double start, double end);
// `count` zeroed vertices, built. False for a count outside the cap.
ZYKERN_API bool api_gx_make_polyline(GX_Polyline*& pline, int count, bool closed);

// A new text in the active drawing's style of that name (else the default style) whose own
// style takes height, width factor and angle; not built.
ZYKERN_API bool api_gx_make_text(GX_Text*& text, const char* string, const char* style_name,
                                 const double* pos, double height, double width_factor,
                                 double angle);
// An existing text is left as it is (true); else a new text in `drawing`'s style of that
// name (the default style for a null name) whose style copy takes the height.
ZYKERN_API bool api_gx_make_text(GX_Text*& text, const char* string, const Zy_Pt& pos,
                                 const char* style_name, double height, GX_Drawing& drawing);

ZYKERN_API long api_gx_make_point(const Zy_Pt& pos, unsigned short type, double size);
// Not built; 0 for an empty loop list.
ZYKERN_API long api_gx_make_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines,
                                  const char* name, double scale, double angle);
ZYKERN_API long api_gx_make_face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                                 const Zy_Pt& c3, const Zy_Pt& c4);
// A paragraph text as api_gx_create_mtext makes it, not built; a reference width not above
// 0.00001 becomes 0.
ZYKERN_API long api_gx_make_mtext(const char* text, const char* style_name, const Zy_Pt& at,
                                  const Zy_Pt& direction, double r1, double r2,
                                  int spacing_style, double spacing_factor, char attachment,
                                  char drawing_direction);
// Text along an arc, built.
ZYKERN_API long api_gx_make_arc_text(const char* text, const char* style_name, double cx,
                                     double cy, double cz, double radius, double start,
                                     double end);
// A tolerance frame (second argument the angle, fourth the text height), built.
ZYKERN_API long api_gx_make_tolerance(const Zy_Pt& pos, double angle, const char* text,
                                      double height);
// The first frame of the file into a new image (or the given one), centred on the point (a
// metafile at 1/100 of its size). False when the file does not load.
ZYKERN_API bool api_gx_make_image(GX_Image*& image, const char* path, const Zy_Pt& centre);
// Every frame of the file as a built image, none filed: frame 0 is the result; frame i
// (centred i frame heights lower) goes to `more` when given and is deleted otherwise. The
// caller's file name is only read. 0 when the file does not load.
ZYKERN_API long api_gx_make_image(const char* path, const Zy_Pt& centre,
                                  Zy_Void_List* more = nullptr);
// A new mesh of that grid into a null pointer, else the given mesh; built. 0 for a grid the
// mesh refuses.
ZYKERN_API long api_gx_make_Polygon_mesh(GX_Polygon_Mesh*& mesh, int m, int n, int m_density,
                                         int n_density);
// 0 for counts outside the mesh's caps.
ZYKERN_API long api_gx_make_polyface_mesh(int vertex_count, int face_count);
// False for a count below 1, above the point cap, or no vertices.
ZYKERN_API bool api_gx_make_leader(GX_Leader*& leader, int count, const Zy_Pt* vertices);
// A reference bound to the active drawing's block of that name when there is one (never
// made); filed when `add` is true.
ZYKERN_API long api_gx_make_insert(const char* block_name, const Zy_Pt& point, double sx,
                                   double sy, double sz, double rotation, bool add);
// The boundary outline (new into a null pointer) through the points, red, built.
ZYKERN_API long api_gx_make_fubian(GX_Fubian*& outline, int count, const Zy_Pt* points);

// Deletes an object that no list, block or group holds (one the caller made and never
// added). An object that is held is left alone: false, never a deletion that did not happen.
ZYKERN_API bool api_gx_kill_object(GX_Object* object);
// The same for every object of the list; the entries of the deleted ones are taken out of
// it. True when every object was deleted.
ZYKERN_API bool api_gx_kill_object_list(Zy_Void_List& list);

// Moves every unlocked entity of the list by t (references take their attribute texts
// along) and rebuilds it. False for an empty list.
ZYKERN_API bool api_gx_translate_list(Zy_Void_List& list, const Zy_Tran& t);
