#pragma once

// What the control's automation print members do with the view's print job. Each member
// sets every job field its run depends on, so nothing a preview left behind reaches a
// direct print. The print limit is the caller's to check (PrintFile and PrintAll).

#include <cstdint>
#include <string>

#include "viewer/print/print_job.h"
#include "viewer/vuelix_export.h"

class GX_Operation;

namespace vuelix {

// PrintFile and PrintAll: the whole drawing, every page, on the current printer.
VUELIX_API Print_Result print_file(CPrintJob& job, GX_Operation* view_op);
// PrintDirect: the same (every page, the whole drawing).
VUELIX_API Print_Result print_direct(CPrintJob& job, GX_Operation* view_op);
// PrintScreen and PrintRect: the next start prints rather than previews; nothing else.
VUELIX_API void print_screen(CPrintJob& job);
// PrintPreview(flag): the preview of the whole drawing, or with `window` of the drawing area
// the view showed at its last paint (corners left-top and right-bottom, drawing units).
VUELIX_API Print_Result print_preview(CPrintJob& job, GX_Operation* view_op, bool window,
                                      const Zy_Pt& lt, const Zy_Pt& rb);
// SetPrintImageMark: the stamp picture, its height in millimetres and its position code.
VUELIX_API void set_print_image_mark(CPrintJob& job, const std::string& picture, double height,
                                     int16_t position);
// SetPrintPage: the page texts and scale for the following runs of every job of the process
// (the profile is not written). A scale text "a:b" prints at that scale, any other fits.
VUELIX_API void set_print_page(const std::string& scale, int16_t to_centre,
                               const std::string& header, int16_t header_align,
                               int16_t header_enable, const std::string& foot,
                               int16_t foot_align, int16_t foot_enable,
                               const std::string& watermark);
// SetCurPrinter: selects a printer with a paper code and orientation. A print-system queue
// becomes the process-wide printer (and drops the job's own choice); a file ("PDF:<file>")
// stays the job's own, so the control's later prints write there and no other control's do.
// False, and nothing changed, when the name is empty or no such queue opens.
VUELIX_API bool set_cur_printer(CPrintJob& job, const std::string& name, int32_t paper_size,
                                int32_t orientation);
// PrintFileWithFileName: prints a DWG or DXF file without showing it, through a temporary
// operation, at the scale of `scale_text` (b / a of "a:b"; 0 fits); any other existing file
// prints as an empty drawing. A missing file is reported. The active operation is the one
// before the call again afterwards.
VUELIX_API bool print_file_with_name(const std::string& filename, const std::string& scale_text);

}  // namespace vuelix
