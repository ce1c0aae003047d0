#pragma once

// Turning the strokes of built texts into plain geometry: one vertex list per stroke of a
// single-line text, and a hatch whose loops are the glyph outlines of a TrueType text. The
// text itself is left as it is; deleting it is the caller's business.

#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Mtext;
class GX_Text;
class GX_Trace_Text;
class Zy_Void_List;

// One vertex list (GX_Lines) per stroke of the text's display, in stroke order, in the text's
// colour, built and filed in `drawing` and appended to `out` (the drawing owns them). False,
// with nothing made, for a null text or drawing or a text laid out without strokes (a text
// drawn by the window system). The short is not used.
ZYKERN_API bool api_explode_text(GX_Text* text, short, GX_Drawing* drawing, Zy_Void_List& out);
// The same for every piece of a paragraph text and every character of a traced text that has
// strokes, each piece in its own colour; pieces without strokes are passed over. False only
// for a null text or drawing.
ZYKERN_API bool api_explode_mtext(GX_Mtext* text, short, GX_Drawing* drawing, Zy_Void_List& out);
ZYKERN_API bool api_explode_tracetext(GX_Trace_Text* text, short, GX_Drawing* drawing,
                                      Zy_Void_List& out);

// A hatch, filed in the active operation's drawing in the colour of its long setting 1, whose
// closed loops are the text's glyph outlines of three points or more. Its pattern is named
// "LINES" and takes the definition lines of `pattern` (split at ';', the first 255 bytes) with
// `angle` and `scale`; "SOLID" or "_SOLID" (any case) name a solid fill instead. Returns the
// hatch's handle; 0 for a null text, a text whose main font is not TrueType or that has no
// outlines, or no active drawing.
ZYKERN_API long api_create_hatch_by_text(GX_Text* text, const char* pattern, double angle,
                                         double scale);
