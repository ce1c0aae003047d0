#pragma once

// Entity creation for hosts: each function builds one entity from plain arguments and files
// it into the active operation's drawing (the group being read, the open block, or the entity
// list with the extents grown; a system id when it has none). Functions returning long give
// the new entity's handle, 0 when nothing was made; bool forms hand the entity out through
// the pointer. Without an active operation that has a drawing, and for missing arrays,
// negative or oversized counts, nothing is made.

#include <cstdint>

#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Ellipse;
class GX_Face;
class GX_Line;
class GX_Lines;
class GX_Point;
class GX_Polygon_Mesh;
class GX_Polyline;
class GX_Solid;
class GX_Text;
class Zy_Loop;
class Zy_Pt;
class Zy_Void_List;
struct GX_Pline_Pos;

// The drawing created entities go to: the active operation's, null when none.
ZYKERN_API GX_Drawing* gx_api_target_drawing();

// Four corners written into a corner set of `count` (1 to the point cap); a set smaller than
// four takes only the first `count` corners. Not built.
ZYKERN_API bool api_gx_create_solid(GX_Solid*& out, const double* c1, const double* c2,
                                    const double* c3, const double* c4, int count);
ZYKERN_API long api_gx_create_solid(const double* xs, const double* ys, int count);
// One corner per vertex of the loop; 0 for a null or empty loop.
ZYKERN_API long api_gx_create_solid(const Zy_Loop* loop);

ZYKERN_API bool api_gx_create_point(GX_Point*& out, const double* pos);
ZYKERN_API long api_gx_create_point(const Zy_Pt& pos, unsigned short type, double size);

// Refused (false, last error set, out unchanged) when the points coincide.
ZYKERN_API bool api_gx_create_line(GX_Line*& out, const Zy_Pt& start, const Zy_Pt& end);
// No coincidence test; not built.
ZYKERN_API bool api_gx_create_line(GX_Line*& out, const double* start, const double* end);

// A vertex list through (xs[i], ys[i], 0).
ZYKERN_API long api_gx_create_lines(const double* xs, const double* ys, long count);
// A vertex list of `count` vertices at the origin, set later with api_gx_set_ptset_pos; not
// built.
ZYKERN_API bool api_gx_create_lines(GX_Lines*& out, int count);
// The closed rectangle (x0, y0)-(x1, y1) as a vertex list of five vertices.
ZYKERN_API long api_gx_create_rect(double x0, double y0, double x1, double y1);

ZYKERN_API long api_gx_create_arc(const double* centre, double radius, double start, double end);
ZYKERN_API long api_gx_create_circle(double x, double y, double radius);

// Through fit points; 0 for fewer than two points.
ZYKERN_API long api_gx_create_bspline(const Zy_Pt* fit, int n, double sx, double sy, double sz,
                                      double ex, double ey, double ez);
// Through control points and a knot vector; 0 for fewer than two points or knots missing.
ZYKERN_API long api_gx_create_bspline(short degree, const Zy_Pt* control, int n,
                                      const double* knots, int knot_count, double sx, double sy,
                                      double sz, double ex, double ey, double ez);

ZYKERN_API long api_gx_create_ellipse(const Zy_Pt& centre, double major, double minor,
                                      double rotation);
ZYKERN_API long api_gx_create_ellipse_arc(const Zy_Pt& centre, double major, double minor,
                                          double rotation, double start, double end);
// The ellipse about `centre` with its major axis ending at `axis_end` through `on`; neither
// built nor added (the caller owns it). Null when it cannot exist.
ZYKERN_API GX_Ellipse* api_gx_create_ellipse3pt(const Zy_Pt& centre, const Zy_Pt& axis_end,
                                                const Zy_Pt& on);

// `count` vertices at the origin (0 to the point cap).
ZYKERN_API bool api_gx_create_polyline(GX_Polyline*& out, int count, bool closed);
// Vertex i from points[i] and, when given, bulges, start and end widths (missing arrays give
// zeros); closed when `closed` is 1.
ZYKERN_API long api_gx_create_polyline(int count, const Zy_Pt* points, const double* start_widths,
                                       const double* end_widths, const double* bulges,
                                       int closed);

// A text in the drawing's style of that name (else the default style) whose own style copy
// takes height, width factor and angle.
ZYKERN_API bool api_gx_create_text(GX_Text*& out, const char* text, const char* style_name,
                                   const double* pos, double height, double width_factor,
                                   double angle);

// A new mesh of that grid when `mesh` is null, else `mesh` itself (added when it is in no
// list). 0 for a grid the mesh refuses.
ZYKERN_API long api_gx_create_Polygon_mesh(GX_Polygon_Mesh*& mesh, int m, int n, int m_density,
                                           int n_density);
ZYKERN_API long api_gx_create_face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                                   const Zy_Pt& c3, const Zy_Pt& c4);
// Not built. 0 for counts the mesh refuses.
ZYKERN_API long api_gx_create_polyface_mesh(int vertex_count, int face_count);
// A regular polygon of `sides` points (closing point included, 3 to 65536); redrawn in the
// current view when there is one.
ZYKERN_API long api_gx_create_polygon(const Zy_Pt& centre, double radius, int sides);

// A magenta hatch of copies of the loops (Zy_Loop*), each closed; the pattern name, scale,
// angle and last argument are not applied (the hatch keeps a new hatch's pattern). 0 when no
// loop is given.
ZYKERN_API long api_gx_create_hatch(Zy_Void_List& loops, const char* pattern, double scale,
                                    double angle, int unused);
// The same keeping each loop's closed flag, with its own pattern from definition lines
// (char*), name, scale and angle.
ZYKERN_API long api_gx_create_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines,
                                    const char* name, double scale, double angle);

// One image entity per frame of the file (a metafile at 1/100 of its size): frame i centred
// i first-frame heights below `centre`, filed before the first frame, whose handle is the
// result. Frames stop at the picture library's frame cap and pixel budget; files are read up
// to the picture size cap. 0 when the file does not load.
ZYKERN_API long api_gx_create_image(const char* path, const Zy_Pt& centre);
// An image decoded from `size` bytes (up to the picture size cap) of that image type.
ZYKERN_API long api_gx_create_image(const unsigned char* data, int size, int type,
                                    const Zy_Pt& centre, double height, double width);

// A group of the listed entities, based at the centre of their extents; entities of the
// drawing's entity list move into the group (undo hands them back). 0 for an empty list.
ZYKERN_API long api_gx_create_group(const char* name, Zy_Void_List& entities);

// A paragraph text in the drawing's style of that name (else the default style): reference
// width r1, text and box height r2, line spacing style and factor, attachment, drawing
// direction and the direction vector.
ZYKERN_API long api_gx_create_mtext(const char* text, const char* style_name, const Zy_Pt& at,
                                    const Zy_Pt& direction, double r1, double r2,
                                    int spacing_style, double spacing_factor, char attachment,
                                    char drawing_direction);
// Text along the arc of that centre, radius and angles.
ZYKERN_API long api_gx_create_arc_text(const char* text, const char* style_name, double cx,
                                       double cy, double cz, double radius, double start,
                                       double end);
// Text along the curve of handle `path` (linked to it, so it follows the curve); 0 when the
// handle names no curve. The last argument is not read.
ZYKERN_API long api_gx_create_trace_text(long path, const char* text, double spacing,
                                         double height, double width_factor, double offset,
                                         long attachment, bool rotate180, bool is_loop,
                                         bool backword, const char* style_name, short);
// A tolerance frame of that text at `pos`, turned by `angle`, of that text height; built.
ZYKERN_API long api_gx_create_tolerance(const Zy_Pt& pos, double angle, const char* text,
                                        double height);

// Appends to `loop` the points of the bulge arc from p0 to p1, p1 left out (49 points); a
// straight segment (bulge about 0) or coincident ends give p0 alone.
ZYKERN_API void convert_arc_2_lines(const GX_Pline_Pos& p0, const GX_Pline_Pos& p1, Zy_Loop* loop);
