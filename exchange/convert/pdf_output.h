#pragma once

// PDF output: a kernel drawing drawn by the kernel's own print pass onto a PDF printer DC, so
// lines stay vector lines; TrueType texts also carry their characters, so readers find and
// copy them. The page is the paper given (millimetres), the drawing fitted and centred on it.

#include <string>

class GX_Drawing;

namespace zydwg {

struct Pdf_Paper {
  double width_mm = 210;
  double height_mm = 297;
};

// A4 portrait unless both sizes are given (greater than 1e-8).
Pdf_Paper pdf_paper(double width_mm, double height_mm);

// Whether a PDF of `drawing` carries characters of TrueType texts, which are laid out through
// Qt's fonts and so need the application object (QGuiApplication). Without such texts a PDF is
// written without one.
bool pdf_needs_fonts(GX_Drawing& drawing);

// Writes the model space of `drawing` as a one-page PDF at `path` (CP936). The file is written
// beside the target and renamed over it, so a failure leaves an old file as it was. False with
// `error` set when no PDF could be written, or when pdf_needs_fonts and there is no
// application object. An empty drawing gives an empty page.
bool write_drawing_pdf(GX_Drawing& drawing, const std::string& path, const Pdf_Paper& paper,
                       std::string* error = nullptr);

// Opens a DWG or DXF file (CP936 path) into a fresh kernel drawing and writes it as PDF. The
// active operation and its drawing are left as they were. No message is shown.
bool convert_drawing_to_pdf(const std::string& source, const std::string& target,
                            const Pdf_Paper& paper, std::string* error = nullptr);

// The active operation's drawing as PDF, paper width first (0 x 0: A4 portrait). A failure
// shows a "PDF error" box and gives false.
bool export_pdf(const char* path, int width_mm, int height_mm);

// A DWG or DXF file as PDF, the paper's height before its width as hosts pass them. No
// message: the result says it.
bool convert_dwg2pdf(const char* source, const char* target, double height_mm, double width_mm);

}  // namespace zydwg
