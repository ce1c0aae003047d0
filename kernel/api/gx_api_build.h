#pragma once

// The entity builders that the creating and constructing functions share: each makes one
// unfiled, unbuilt entity from plain arguments, or null for arguments it refuses (null
// arrays, counts outside the point cap). The creators file what they get; the constructors
// hand it to the caller. Internal to the api layer.

#include <memory>
#include <vector>

class GX_Arc_Text;
class GX_Bspline;
class GX_Drawing;
class GX_Face;
class GX_Hatch;
class GX_Image;
class GX_Mtext;
class GX_Point;
class GX_Solid;
class GX_Text;
class GX_Tolerance;
class Zy_Pt;
class Zy_Void_List;

namespace gx_api_build {

// 1 to the point cap.
bool count_ok(long n, long min = 1);

std::unique_ptr<GX_Point> point(const Zy_Pt& pos, unsigned short type, double size);
// A paragraph text in `drawing`'s style of that name: reference width r1, text and box
// height r2, line spacing, attachment and drawing direction, direction vector.
std::unique_ptr<GX_Mtext> mtext(GX_Drawing* drawing, const char* text, const char* style_name,
                                const Zy_Pt& at, const Zy_Pt& direction, double r1, double r2,
                                int spacing_style, double spacing_factor, char attachment,
                                char drawing_direction);
// Text along the arc about (cx, cy, cz).
std::unique_ptr<GX_Arc_Text> arc_text(const char* text, const char* style_name, double cx,
                                      double cy, double cz, double radius, double start,
                                      double end);
// A tolerance frame of that text at `pos`, turned by `angle`, of that text height.
std::unique_ptr<GX_Tolerance> tolerance(const Zy_Pt& pos, double angle, const char* text,
                                        double height);
// A four-corner face with its edge visibility flags.
std::unique_ptr<GX_Face> face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                              const Zy_Pt& c3, const Zy_Pt& c4);
std::unique_ptr<GX_Solid> solid(const double* c1, const double* c2, const double* c3,
                                const double* c4, int count);
std::unique_ptr<GX_Bspline> fit_spline(const Zy_Pt* fit, int n, double sx, double sy,
                                       double sz, double ex, double ey, double ez);
std::unique_ptr<GX_Bspline> control_spline(short degree, const Zy_Pt* control, int n,
                                           const double* knots, int knot_count, double sx,
                                           double sy, double sz, double ex, double ey,
                                           double ez);
// A text in `drawing`'s style of that name (else the default style); its own style copy
// takes height, width factor and angle.
std::unique_ptr<GX_Text> text(GX_Drawing* drawing, const char* string, const char* style_name,
                              const Zy_Pt& pos, double height, double width_factor,
                              double angle);
// A magenta hatch of straight-edged copies of the loops, each closed or keeping its own
// flag; null when the list names no loop.
std::unique_ptr<GX_Hatch> hatch(Zy_Void_List& loops, bool keep_closed);
// The same with its own pattern from definition lines (char*), name, scale and angle.
std::unique_ptr<GX_Hatch> pattern_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines,
                                        const char* name, double scale, double angle);
// The frames of an image file, frame i centred i first-frame heights below `centre` (a
// metafile at 1/100 of its size); frames stop at the picture library's frame cap and pixel
// budget. False when the file does not load.
bool image_frames(const char* path, const Zy_Pt& centre,
                  std::vector<std::unique_ptr<GX_Image>>& frames);

}  // namespace gx_api_build
