#pragma once

// The ids of the texts the view, its frame and its tools show, in the control's string
// tables (vuelix_resources.h): the built-in Chinese ones in vuelix_view_texts.cpp, the
// English ones in resources/english_vue.ini.

#include "platform/win_types.h"

namespace vuelix::res {

// Toolbar tooltips; the status-bar prompts of the three commands that have one share them.
constexpr UINT tip_close = 10001;
constexpr UINT tip_open = 10002;
constexpr UINT tip_print = 10003;
constexpr UINT tip_print_setup = 10004;
constexpr UINT tip_page_setup = 10005;
constexpr UINT tip_pan = 10006;
constexpr UINT tip_zoom_window = 10007;
constexpr UINT tip_zoom_realtime = 10008;
constexpr UINT tip_zoom_all = 10009;
constexpr UINT tip_zoom_out = 10010;
constexpr UINT tip_zoom_in = 10011;
constexpr UINT tip_redraw = 10012;
constexpr UINT tip_layers = 10013;
constexpr UINT tip_find = 10014;
constexpr UINT tip_select = 10015;
constexpr UINT tip_measure = 10016;
constexpr UINT tip_sketch = 10017;
constexpr UINT tip_help = 10018;
constexpr UINT tip_bird_view = 10019;
constexpr UINT tip_eagle_view = 10020;
constexpr UINT tip_prev_drawing = 10021;
constexpr UINT tip_next_drawing = 10022;

// Names the drawing and the page read back (tool titles through GetCurToolName, undo
// steps): kept in every language as the drawing has them, so the English table has none of
// them. The model tab's name is only shown, and has an English one.
constexpr UINT tool_pan = 10100;
constexpr UINT tool_zoom_window = 10101;  // the real-time zoom has the same title
constexpr UINT tool_select = 10102;
constexpr UINT tool_measure = 10103;
constexpr UINT tool_sketch = 10104;
constexpr UINT tool_print_window = 10105;
constexpr UINT undo_polyline = 10110;
constexpr UINT undo_rotate = 10111;
constexpr UINT layout_model = 10120;

// Messages and progress texts.
constexpr UINT msg_open_link = 10200;  // %1: the address
constexpr UINT msg_url_failed = 10201;
constexpr UINT msg_file_missing = 10202;
constexpr UINT msg_reading = 10203;
constexpr UINT msg_rebuilding = 10204;
// The font of the progress text (a face name, not shown).
constexpr UINT font_progress = 10205;

// The standalone viewer window's File menu and its messages.
constexpr UINT window_menu_file = 10600;
constexpr UINT window_open = 10601;
constexpr UINT window_save_as = 10602;
constexpr UINT window_export_png = 10603;
constexpr UINT window_export_pdf = 10604;
constexpr UINT window_print = 10605;
constexpr UINT window_close = 10606;
constexpr UINT window_quit = 10607;
constexpr UINT window_filter_drawing = 10608;
constexpr UINT window_filter_png = 10609;
constexpr UINT window_filter_pdf = 10610;
constexpr UINT window_write_failed = 10611;  // %1: the file
// The version dialog's support numbers.
constexpr UINT version_phone = 10612;
constexpr UINT version_fax = 10613;
constexpr UINT version_im = 10614;
// The status-bar prompts of the commands whose prompt is not their tooltip.
constexpr UINT prompt_close = 10620;
constexpr UINT prompt_open = 10621;
constexpr UINT prompt_print = 10622;
constexpr UINT prompt_print_setup = 10623;
constexpr UINT prompt_pan = 10624;
constexpr UINT prompt_zoom_window = 10625;
constexpr UINT prompt_zoom_realtime = 10626;
constexpr UINT prompt_zoom_all = 10627;
constexpr UINT prompt_zoom_out = 10628;
constexpr UINT prompt_zoom_in = 10629;
constexpr UINT prompt_redraw = 10630;
constexpr UINT prompt_layers = 10631;
constexpr UINT prompt_find = 10632;
constexpr UINT prompt_select = 10633;
constexpr UINT prompt_measure = 10634;
constexpr UINT prompt_sketch = 10635;
constexpr UINT prompt_help = 10636;
constexpr UINT prompt_prev_drawing = 10637;
constexpr UINT prompt_next_drawing = 10638;
// The measuring tool's labels.
constexpr UINT measure_area = 10640;
constexpr UINT measure_perimeter = 10641;
// Why an open failed (%1: the file as given; %2: the DWG release).
constexpr UINT msg_open_folder = 10400;
constexpr UINT msg_open_unreadable = 10401;
constexpr UINT msg_open_empty = 10402;
constexpr UINT msg_open_not_drawing = 10403;
constexpr UINT msg_open_version = 10404;
constexpr UINT msg_open_damaged = 10405;

}  // namespace vuelix::res
