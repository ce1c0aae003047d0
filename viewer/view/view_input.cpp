/*
 * Routes one view's mouse, wheel and key input to three places: the owner's page events, the
 * active tool of the view's operation, and the view's own commands, panning and zooming. Moves,
 * button presses and plain keys reach the owner first, then the tools or commands, and the owner
 * may be absent. Middle drags and the wheel bypass the tools and move the view directly. A press
 * of Space that starts a pan tool spans several calls: key_down notes the tool, key_up or a later
 * button_up removes it. Those calls share the flags for the held key, the left button and the
 * postponed end.
 */
#include "viewer/view/view_input.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <Qt>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_url.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_relation.h"
#include "kernel/display/gx_rubber.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "platform/win_messages.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/tools/entity_link.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

// The angle delta of one notch of a plain wheel.
constexpr int kWheelNotch = 120;

// The low word of the mouse-key flags, as the page's events carry them.
int16_t key_flags(unsigned flags) { return int16_t(flags & 0xFFFF); }

// The punctuation keys of a US keyboard.
constexpr int VK_OEM_1 = 0xBA;       // ; :
constexpr int VK_OEM_PLUS = 0xBB;    // = +
constexpr int VK_OEM_COMMA = 0xBC;   // , <
constexpr int VK_OEM_MINUS = 0xBD;   // - _
constexpr int VK_OEM_PERIOD = 0xBE;  // . >
constexpr int VK_OEM_2 = 0xBF;       // / ?
constexpr int VK_OEM_3 = 0xC0;       // ` ~
constexpr int VK_OEM_4 = 0xDB;       // [ {
constexpr int VK_OEM_5 = 0xDC;       // \ |
constexpr int VK_OEM_6 = 0xDD;       // ] }
constexpr int VK_OEM_7 = 0xDE;       // ' "

}  // namespace

// Tries the contiguous ranges first, then the keypad operators, then the table. The keypad switch
// has to precede the table, which reads the same Qt codes as main-keyboard characters: a keypad *
// would otherwise come out as '8', the key that gives * with Shift.
int virtual_key(int k, bool keypad) {
  // Qt's digit and letter codes equal the virtual-key codes, so they pass unchanged; only keypad
  // digits are shifted. Key_5 gives 0x35 from the main row and VK_NUMPAD0 + 5 = 0x65 from the
  // keypad.
  if (k >= Qt::Key_0 && k <= Qt::Key_9)
    return keypad ? int(VK_NUMPAD0) + (k - Qt::Key_0) : k;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  // Both sides number the function keys without gaps, so an offset is enough: F5 gives 0x70 + 4 =
  // 0x74.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return int(VK_F1) + (k - Qt::Key_F1);
  if (keypad) {
    switch (k) {
      case Qt::Key_Asterisk: return int(VK_MULTIPLY);
      case Qt::Key_Plus: return int(VK_ADD);
      case Qt::Key_Minus: return int(VK_SUBTRACT);
      case Qt::Key_Period: return int(VK_DECIMAL);
      case Qt::Key_Slash: return int(VK_DIVIDE);
      default: break;  // Enter, and the navigation keys of the keypad without Num Lock
    }
  }
  struct Pair {
    int qt, vk;
  };
  // Qt reports a shifted key by the character it types, so a key needs an entry for each of its
  // characters: both ; and : lead to VK_OEM_1. Shift+Tab likewise arrives as Backtab and must
  // still give VK_TAB.
  static constexpr Pair table[] = {
      {Qt::Key_Backspace, int(VK_BACK)},   {Qt::Key_Tab, int(VK_TAB)},
      {Qt::Key_Backtab, int(VK_TAB)},      {Qt::Key_Clear, int(VK_CLEAR)},
      {Qt::Key_Return, int(VK_RETURN)},    {Qt::Key_Enter, int(VK_RETURN)},
      {Qt::Key_Shift, int(VK_SHIFT)},      {Qt::Key_Control, int(VK_CONTROL)},
      {Qt::Key_Alt, int(VK_MENU)},         {Qt::Key_AltGr, int(VK_MENU)},
      {Qt::Key_Pause, int(VK_PAUSE)},      {Qt::Key_CapsLock, int(VK_CAPITAL)},
      {Qt::Key_Escape, int(VK_ESCAPE)},    {Qt::Key_Space, int(VK_SPACE)},
      {Qt::Key_PageUp, int(VK_PRIOR)},     {Qt::Key_PageDown, int(VK_NEXT)},
      {Qt::Key_End, int(VK_END)},          {Qt::Key_Home, int(VK_HOME)},
      {Qt::Key_Left, int(VK_LEFT)},        {Qt::Key_Up, int(VK_UP)},
      {Qt::Key_Right, int(VK_RIGHT)},      {Qt::Key_Down, int(VK_DOWN)},
      {Qt::Key_Select, int(VK_SELECT)},    {Qt::Key_Print, int(VK_SNAPSHOT)},
      {Qt::Key_Insert, int(VK_INSERT)},    {Qt::Key_Delete, int(VK_DELETE)},
      {Qt::Key_Help, int(VK_HELP)},        {Qt::Key_Meta, int(VK_LWIN)},
      {Qt::Key_Super_L, int(VK_LWIN)},     {Qt::Key_Super_R, int(VK_RWIN)},
      {Qt::Key_Menu, int(VK_APPS)},        {Qt::Key_NumLock, int(VK_NUMLOCK)},
      {Qt::Key_ScrollLock, int(VK_SCROLL)},
      // Shifted digits give the digit's key.
      {Qt::Key_ParenRight, '0'},  {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},
      {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},
      {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},
      {Qt::Key_ParenLeft, '9'},
      {Qt::Key_Semicolon, VK_OEM_1},     {Qt::Key_Colon, VK_OEM_1},
      {Qt::Key_Equal, VK_OEM_PLUS},      {Qt::Key_Plus, VK_OEM_PLUS},
      {Qt::Key_Comma, VK_OEM_COMMA},     {Qt::Key_Less, VK_OEM_COMMA},
      {Qt::Key_Minus, VK_OEM_MINUS},     {Qt::Key_Underscore, VK_OEM_MINUS},
      {Qt::Key_Period, VK_OEM_PERIOD},   {Qt::Key_Greater, VK_OEM_PERIOD},
      {Qt::Key_Slash, VK_OEM_2},         {Qt::Key_Question, VK_OEM_2},
      {Qt::Key_QuoteLeft, VK_OEM_3},     {Qt::Key_AsciiTilde, VK_OEM_3},
      {Qt::Key_BracketLeft, VK_OEM_4},   {Qt::Key_BraceLeft, VK_OEM_4},
      {Qt::Key_Backslash, VK_OEM_5},     {Qt::Key_Bar, VK_OEM_5},
      {Qt::Key_BracketRight, VK_OEM_6},  {Qt::Key_BraceRight, VK_OEM_6},
      {Qt::Key_Apostrophe, VK_OEM_7},    {Qt::Key_QuoteDbl, VK_OEM_7},
  };
  for (const Pair& p : table)
    if (p.qt == k) return p.vk;
  return 0;
}

void View_Input::mouse_move(int x, int y, unsigned flags) {
  if (View_Owner* o = view_.owner_)
    o->view_mouse_move(int16_t(WM_MOUSEMOVE), key_flags(flags), x, y);
  // The overview window exists only with a widget application, hence the null test before the
  // visibility test.
  if (view_.eagle_ && view_.eagle_->isVisible()) view_.eagle_->DrawAroundPixel(x, y);
  if (middle_drag_) {
    // The tools sit the drag out: their rubber bands would smear over the moving picture.
    view_.pan_pixels(x - drag_x_, y - drag_y_);
    // The start point moves along with the pointer, so each move pans only by what is new: going
    // from 100 to 110 to 115 pans 10, then 5.
    drag_x_ = x;
    drag_y_ = y;
  } else {
    view_.mouse_event(WM_MOUSEMOVE, x, y, flags);
    // Tested after the event, because the event itself may have ended the tool. The tool started
    // here gets its first message with the next event.
    if (!view_.op_->get_active_tool() &&
        view_.op_->system_setting().get_bool_val(gx_setting::flag_host_select_tool) == 1)
      view_.start_tool(cmd::tool_select);
  }
  if (GX_Draw_Render* r = view_.renderer()) {
    // Taken after the pan or the tool's event, since either may change the transform; the text
    // then matches the view as it now stands.
    const Zy_Pt d = Zy_Pt(x, y, 0) * r->screen_to_drawing();
    char text[96];
    // Coordinates of a huge drawing can exceed the buffer in this format; snprintf then cuts the
    // text instead of writing past the end.
    std::snprintf(text, sizeof text, "X:%.2f Y:%.2f", d.x, d.y);
    const std::string mark = view_.incomplete_mark();
    view_.status_ = mark.empty() ? std::string(text) : mark + " " + text;
    if (view_.host_) view_.host_->status_text(view_.status_);
  }
}

void View_Input::button_down(bool right, int x, int y, unsigned flags) {
  set_app_wnd_title();
  // The page hears the left button's message for either button.
  if (View_Owner* o = view_.owner_)
    o->view_mouse_down(int16_t(WM_LBUTTONDOWN), key_flags(flags), x, y);
  // Set before the tool sees the press and cleared in button_up only after it has seen the
  // release, so a Space release in between counts as coming during a drag.
  if (!right) left_down_ = true;
  view_.mouse_event(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, x, y, flags);
}

void View_Input::button_up(bool right, int x, int y, unsigned flags) {
  if (View_Owner* o = view_.owner_) o->view_mouse_up(int16_t(WM_LBUTTONUP), key_flags(flags), x, y);
  view_.mouse_event(right ? WM_RBUTTONUP : WM_LBUTTONUP, x, y, flags);
  if (!right) left_down_ = false;
  // Asked after the release was handled, so a tool that ended itself in it no longer counts. The
  // range test relies on the ids from tool_zoom_realtime to tool_pan belonging to navigation
  // tools, which can leave the scroll bars out of date.
  const int id = view_.op_->get_active_tool_id();
  if (id <= cmd::tool_pan && id >= cmd::tool_zoom_realtime) view_.refresh_border();
  // Carries out the end that key_up postponed. The tool has had its button release by now, so it
  // can be popped; if Space is down again, the pan stays.
  if (!right && end_space_pan_at_release_ && !space_held_) end_space_pan();
}

// The tool handles the click first, then its snap relation is read. Each step of the lookup yields
// null when its link is missing, so a click without a hyperlink under it ends at the empty-text
// test.
void View_Input::double_click(int x, int y, unsigned flags) {
  view_.mouse_event(WM_LBUTTONDBLCLK, x, y, flags);
  GX_Mouse_Tool* t = view_.op_->get_active_tool();
  GX_Relation* rel = t && t->id() == cmd::tool_select ? t->get_relation() : nullptr;
  GX_Drawable* e = rel && rel->type() == gx_snap::snap_hyperlink ? rel->able() : nullptr;
  const GX_URL* url = e ? e->general().url() : nullptr;
  const char* text = url ? url->current_address().ascii() : nullptr;
  if (!text || !*text) return;
  // Copied because open_file replaces the drawing whose entity holds the address.
  const std::string address = text;
  view_.relation_changed(0);
  // Every link asks first, No by default: opening one replaces the drawing and its markup,
  // or hands the address to another program.
  const auto ask = [](const QString& u) {
    const QString question = load_qtext(res::msg_open_link).arg(u);
    return MessageBoxA(nullptr, zy::utf8_to_cp936(question.toStdString()).c_str(), "Vuelix",
                       MB_YESNO | MB_DEFBUTTON2) == IDYES;
  };
  // Drawings open here; other addresses go to the link opener once the user agreed.
  std::string ext = address.size() >= 4 ? address.substr(address.size() - 4) : std::string();
  // The cast to unsigned char matters: CP936 bytes above 0x7F would be negative as char, which
  // tolower does not accept. "plan.DWG" gives ".dwg"; an address under four characters gives an
  // empty extension and matches nothing.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* d : {".dwg", ".dxf", ".krx", ".bmp", ".jpg", ".gif", ".png", ".tif"}) {
    if (ext == d) {
      // The question needs Unicode text, while open_file and the history take the address in its
      // original CP936 bytes.
      if (!ask(QString::fromStdString(zy::cp936_to_utf8(address)))) return;
      view_.open_file(address);
      history_add(address);
      return;
    }
  }
  open_entity_link(QString::fromStdString(zy::cp936_to_utf8(address)), ask);
}

void View_Input::wheel(int delta, int x, int y) {
  if (GX_Mouse_Tool* t = view_.op_->get_active_tool()) t->rubber().reset();
  const int16_t d = int16_t(delta);
  if (view_.bird_ && view_.bird_->isVisible()) view_.bird_->Refresh();
  if (d == 0) return;
  // Turning back drops what was left of the other direction.
  if ((wheel_rest_ < 0) != (d < 0)) wheel_rest_ = 0;
  // Three deltas of 50 add up to 150: one step, with 30 kept for later. A following -40 first
  // drops the 30 and leaves -40. Division truncates toward zero, so -150 likewise gives -1 step
  // and a rest of -30.
  wheel_rest_ += d;
  const int steps = wheel_rest_ / kWheelNotch;
  wheel_rest_ -= steps * kWheelNotch;
  const double f = steps < 0 ? CVuelixView::kZoomOutStep : CVuelixView::kZoomInStep;
  for (int i = 0; i < std::abs(steps); ++i) view_.zoom_about(f, x, y);
}

void View_Input::middle_down(int x, int y) {
  // A second press during the drag must not get through: it would save the pan cursor as the one
  // to restore.
  if (middle_drag_) return;
  if (GX_Mouse_Tool* t = view_.op_->get_active_tool()) t->rubber().reset();
  middle_drag_ = true;
  drag_x_ = x;
  drag_y_ = y;
  cursor_before_drag_ = view_.cursor_;
  view_.show_cursor("IDC_PAN_VIEW1");
}

void View_Input::middle_up(int x, int y) {
  if (!middle_drag_) return;
  // Covers the distance since the last move event, so the picture ends exactly under the release
  // point.
  view_.pan_pixels(x - drag_x_, y - drag_y_);
  middle_drag_ = false;
  view_.show_cursor(cursor_before_drag_);
}

// The owner hears of the key before a plain command runs, but a Ctrl command runs between the
// accelerator event and the ordinary key event. With Ctrl and Shift together both accelerator
// events are sent, "ctrl" first.
void View_Input::key_down(int key, int flags, bool ctrl, bool shift) {
  // The keys run their commands straight away: their enable rules do not gate them.
  if (ctrl) {
    if (view_.owner_) view_.owner_->view_accelerator_key("ctrl", key, flags);
    if (const View_Command* c = command_for_key(key, true)) c->handler(view_);
  }
  if (shift && view_.owner_) view_.owner_->view_accelerator_key("shift", key, flags);
  // The owner takes the code by reference, so it gets a 16-bit copy; the lookups below go by key.
  int16_t code = int16_t(key);
  if (view_.owner_) view_.owner_->view_key_down(code, key_flags(flags));
  // Plain commands and the navigation keys below are for unmodified keys only.
  if (ctrl || shift) return;
  if (const View_Command* c = command_for_key(key, false)) {
    const bool space = UINT(key) == VK_SPACE;
    // A held Space repeats its press: the pan it started goes on, and a release the window
    // system reported between two repeats does not end a drag.
    if (space && space_held_) return;
    if (space) {
      space_held_ = true;
      // Space went up during a drag and is pressed again before the button's release: the
      // postponed end is cancelled and the same pan continues.
      if (space_pan_ && view_.op_->get_active_tool() == space_pan_) {
        end_space_pan_at_release_ = false;
        return;
      }
    }
    // Kept for comparison only and never dereferenced, as the handler may dispose of that tool.
    const GX_Mouse_Tool* before = view_.op_->get_active_tool();
    c->handler(view_);
    // Only this press's own pan tool ends with the Space key's release.
    if (space && view_.op_->get_active_tool() != before)
      space_pan_ = view_.op_->get_active_tool();
    return;
  }
  GX_Draw_Render* r = view_.renderer();
  // A quarter of the client height, in drawing units, for both directions.
  const double step = r ? 0.25 * view_.height_ * r->screen_to_drawing().scaling() : 0.0;
  // Reached only when no plain command is bound to the key; a binding for one of these keys would
  // take precedence.
  switch (UINT(key)) {
    case VK_RETURN: enter_key_mode_ = !enter_key_mode_; break;
    case VK_ESCAPE:
      view_.op_->clear_all_tools();
      view_.op_->clear_selectlist(true);
      break;
    case VK_LEFT: view_.pan_drawing(Zy_Vec(step, 0, 0)); break;
    case VK_RIGHT: view_.pan_drawing(Zy_Vec(-step, 0, 0)); break;
    case VK_UP:
      if (enter_key_mode_) view_.pan_drawing(Zy_Vec(0, -step, 0));
      else view_.zoom_about(CVuelixView::kZoomOutStep, view_.width_ / 2, view_.height_ / 2);
      break;
    case VK_DOWN:
      if (enter_key_mode_) view_.pan_drawing(Zy_Vec(0, step, 0));
      else view_.zoom_about(CVuelixView::kZoomInStep, view_.width_ / 2, view_.height_ / 2);
      break;
    default: break;
  }
}

void View_Input::key_up(int key, int flags) {
  int16_t code = int16_t(key);
  if (view_.owner_) view_.owner_->view_key_up(code, key_flags(flags));
  // Ends the pan tool this Space press pushed, when it is still the one on top; a drag under
  // way ends first, with its button.
  if (UINT(key) != VK_SPACE) return;
  space_held_ = false;
  if (!space_pan_) return;
  // Popping the tool now would take it away before its button release. The end is left to
  // button_up; with the button up, or another tool on top, it happens at once.
  if (left_down_ && view_.op_->get_active_tool() == space_pan_) {
    end_space_pan_at_release_ = true;
    return;
  }
  end_space_pan();
}

// Pops the tool only while it is still the active one, so a tool started since then survives. The
// noted pointer may outlive its tool, after Escape for instance, so it may be compared but not
// followed. The state is cleared in either case.
void View_Input::end_space_pan() {
  if (view_.op_->get_active_tool() == space_pan_) view_.op_->pop_tool();
  space_pan_ = nullptr;
  end_space_pan_at_release_ = false;
}

}  // namespace vuelix
