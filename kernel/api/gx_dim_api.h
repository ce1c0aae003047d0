#pragma once

// Dimension creation for hosts. Each form comes as a creator, which files the dimension in a
// drawing as the entity creators do, and a constructor (api_gx_make_...), which hands it to
// the caller unfiled. Results are handles, 0 when nothing was made.

#include <cstdint>

#include "kernel/zykern_export.h"

class GX_Drawable;
class GX_Drawing;
class Zy_Pt;

// A dimension from its fields, as the importer reads them: definition point p1, text middle
// p2, pseudo-block insertion p3, arc point p4, points p5 to p7 (dim_pt2 to dim_pt4), and the
// reals leader length, dimension angle, horizontal direction, oblique angle, text angle and
// block angle (r1 to r6). The pseudo block is bound when the active drawing has it; a style
// name copies the drawing's style of exactly that name, case included. Not built. Null point
// arrays count as the origin.
ZYKERN_API long api_gx_create_dimension(const char* text, const char* block_name,
                                        const char* style_name, const double* p1,
                                        const double* p2, const double* p3, const double* p4,
                                        const double* p5, const double* p6, const double* p7,
                                        double r1, double r2, double r3, double r4, double r5,
                                        double r6, int kind);
ZYKERN_API long api_gx_make_dimension(const char* text, const char* block_name,
                                      const char* style_name, const double* p1, const double* p2,
                                      const double* p3, const double* p4, const double* p5,
                                      const double* p6, const double* p7, double r1, double r2,
                                      double r3, double r4, double r5, double r6, int kind);

// A linear (kind 0: horizontal when p3.x lies between p1.x and p2.x, else vertical) or
// aligned (kind 1) dimension of p1 and p2 whose dimension line passes through p3; other
// kinds get no computed points and are not built. With the operation's dimension-as-block
// setting on, the dimension is replaced by an anonymous block of its display ("DDD", named
// from the UTC time and a counter) and a reference to it at the origin, whose handle is the
// result (0 for kinds other than 0 and 1). Filed in `drawing`, or the active drawing.
ZYKERN_API long api_gx_create_dimension(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3,
                                        short kind, GX_Drawing* drawing);
// The same unfiled; the anonymous block still goes to the active drawing's blocks, the
// reference is handed out unfiled.
ZYKERN_API long api_gx_make_dimension(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3,
                                      short kind);

// dim_pt2 := a, dim_pt3 := b, dim_pt4 := c, definition point := d, arc point := e; built.
ZYKERN_API long api_gx_create_dimension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                        const Zy_Pt& d, const Zy_Pt& e, short kind);
ZYKERN_API long api_gx_make_dimension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                      const Zy_Pt& d, const Zy_Pt& e, short kind);

// dim_pt4 := a, definition point := b, text middle := c; built.
ZYKERN_API long api_gx_create_radius_demension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                               short kind);
ZYKERN_API long api_gx_make_radius_demension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                             short kind);

// Without an entity: definition point and dim_pt2 := a, dim_pt3 := b, dim_pt4 and text
// middle := c. With one no point is set. The strings are not read. Built.
ZYKERN_API long api_gx_create_len_dimension(GX_Drawable* entity, const Zy_Pt& a, const Zy_Pt& b,
                                            const Zy_Pt& c, const char*, const char*);
ZYKERN_API long api_gx_make_len_dimension(GX_Drawable* entity, const Zy_Pt& a, const Zy_Pt& b,
                                          const Zy_Pt& c, const char*, const char*);

// The counters that number anonymous dimension blocks (creator's and constructor's); tests
// reset them.
ZYKERN_API extern int32_t g_dim_block_counter_create;
ZYKERN_API extern int32_t g_dim_block_counter_make;
