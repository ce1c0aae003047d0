/*
 * Turns scripted calls and view happenings into each other's terms: a host's Invoke passes the
 * reading check, is looked up in a static dispatch table and lands on a member that forwards to
 * the attached view, its frame or a print function. In the other direction the view's key and
 * mouse reports go out through the event source. The view and frame are borrowed pointers that may
 * be null, set by attach and cleared by detach_view, while the document is owned here. Members
 * therefore test the pointers first and fall back to a stored value or a fixed result. The same
 * table and event list also feed the type library, so what is described matches what is called.
 */
#include "viewer/control/vuelix_ctrl.h"

#include <QApplication>

#include <QDialog>

#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/profile.h"
#include "platform/ui_service.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/control/vuelix_app.h"
#include "viewer/control/vuelix_ctrl_about.h"
#include "viewer/control/vuelix_prop_page.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/control/vuelix_prop_exchange.h"
#include "viewer/print/print_members.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"

using zy::com::EventInfo;
using zy::com::ParamInfo;
using zy::com::Variant;
namespace ev = vuelix::event;

namespace {

// Both the constructor's event source and type_library() read this list, so the ids and parameters
// that sinks receive agree with the published ones. The key events pass their first argument by
// reference (i2_ref), which lets a handler replace the key code; the other arguments are plain
// values.
std::vector<EventInfo> event_interface() {
  using namespace zy::com;
  const ParamInfo i2{VT_I2, false}, i2_ref{VT_I2, true}, i4{VT_I4, false}, str{VT_BSTR, false};
  return {
      {ev::key_down, "KeyDown", {i2_ref, i2}},
      {ev::key_up, "KeyUp", {i2_ref, i2}},
      {ev::mouse_down, "MouseDown", {i2, i2, i4, i4}},
      {ev::mouse_up, "MouseUp", {i2, i2, i4, i4}},
      {ev::mouse_move, "MouseMove", {i2, i2, i4, i4}},
      {ev::accelerator_key, "AcceleratorKey", {str, i4, i4}},
  };
}

}  // namespace

// Builds the library in memory on the first call and returns the same shared object afterwards.
// The static's initialiser runs once even when threads race to it. Control objects keep references
// into this library, so it must not be changed after it is built.
std::shared_ptr<const zy::com::TypeLib> CVuelixCtrl::type_library() {
  using namespace zy::com;
  static const std::shared_ptr<const TypeLib> lib = [] {
    auto l = std::make_shared<TypeLib>();
    l->libid = vuelix::LIBID_VUELIXLib;
    l->lcid = 0x409;
    l->name = "VUELIXLib";
    l->help = "Vuelix ActiveX Control module";
    TypeInfo dispatch_if;
    dispatch_if.guid = vuelix::DIID__DVuelix;
    dispatch_if.name = "_DVuelix";
    dispatch_if.help = "Dispatch interface for Vuelix Control";
    dispatch_if.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDISPATCHABLE;
    // Taken from the dispatch table itself, so a member added to table() appears here with the
    // same id and no second list has to be kept in step.
    dispatch_if.members = table().members();
    TypeInfo events_if;
    events_if.guid = vuelix::DIID__DVuelixEvents;
    events_if.name = "_DVuelixEvents";
    events_if.help = "Event interface for Vuelix Control";
    // Events have no dispatch table, so each entry is copied by hand. Only the id, name and
    // parameters are set, and the remaining MemberInfo fields keep their defaults.
    for (const EventInfo& e : event_interface()) {
      MemberInfo m;
      m.id = e.id;
      m.name = e.name;
      m.params = e.params;
      events_if.members.push_back(std::move(m));
    }
    TypeInfo control;
    control.kind = TypeInfo::coclass;
    control.guid = vuelix::CLSID_Vuelix;
    control.name = "Vuelix";
    // The literal holds Chinese characters, and the conversion puts them in CP936, the encoding
    // the module uses for its texts.
    control.help = zy::utf8_to_cp936("Vuelix 浏览控件v4.x");
    control.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    control.implemented = {{vuelix::DIID__DVuelix, true, false},
                           {vuelix::DIID__DVuelixEvents, true, true}};
    // The three locals are moved from here, so nothing may read them after this line. Their GUIDs
    // travel with them, and the constructor later finds its interface by DIID, not by position.
    l->types = {std::move(dispatch_if), std::move(events_if), std::move(control)};
    return l;
  }();
  return lib;
}

// Asks for the registered library, version 1.0, instead of handing out type_library(). The result
// thus depends on registration and on the lcid, and the caller gets LoadRegTypeLib's own error
// code when it does not succeed.
HRESULT CVuelixCtrl::GetTypeLib(uint32_t lcid,
                                std::shared_ptr<const zy::com::TypeLib>& out) const {
  return zy::com::LoadRegTypeLib(vuelix::LIBID_VUELIXLib, 1, 0, lcid, out);
}

// The list is static, so the returned reference stays valid for callers that keep it.
const std::vector<CLSID>& CVuelixCtrl::GetPropPageIDs() {
  static const std::vector<CLSID> ids{vuelix::CLSID_VuelixPropPage};
  return ids;
}

// The gate for calls that arrive through IDispatch. While the view is reading a drawing, property
// reads are refused as well as methods, because a script running in a nested event loop could
// otherwise change or close the drawing being built. C++ code that calls the members directly does
// not pass this check.
HRESULT CVuelixCtrl::Ctrl_Dispatch::invoke(DISPID id, WORD flags, std::vector<Variant>& args,
                                           Variant* result, zy::com::ExcepInfo* err) {
  if (ctrl_.m_pView && ctrl_.m_pView->reading()) {
    ctrl_.m_pView->refuse_while_reading();
    // The caller may pass no ExcepInfo. It then learns of the refusal from DISP_E_EXCEPTION alone.
    if (err)
      err->description = zy::ui_pick("正在读取图形文件，请稍后再试。",
                                     "A drawing is being read; try again when it is open.");
    return DISP_E_EXCEPTION;
  }
  return TableDispatch::invoke(id, flags, args, result, err);
}

// The live-object count is raised here and lowered in the destructor. The two must stay paired, or
// can_unload() would report the module free too early or not at all.
CVuelixCtrl::CVuelixCtrl()
    : m_strAppTitle("Kadrel"), events_(event_interface()), dispatch_(*this, table()) {
  vuelix::vuelix_app().object_created();
  const std::shared_ptr<const zy::com::TypeLib> lib = type_library();
  // An aliasing shared_ptr: it points at the one TypeInfo inside the library but shares ownership
  // of the whole library, so the description cannot dangle while the dispatch object holds it.
  dispatch_.set_type_info(
      std::shared_ptr<const zy::com::TypeInfo>(lib, lib->find(vuelix::DIID__DVuelix)));
}

// The view can outlive the control, and its print job holds a lambda that captured this. Both
// links back are cut before the members go, otherwise a later print would call allowed() on a
// destroyed control. The object count is lowered last.
CVuelixCtrl::~CVuelixCtrl() {
  if (m_pView) {
    m_pView->set_owner(nullptr);
    m_pView->print_job().set_limits({});
  }
  vuelix::vuelix_app().object_destroyed();
}

// Links the control to a view and frame, or unlinks it when view is null. A different view that
// was attached before is released first, so two views cannot both call back into this control.
// Attaching the same view again skips the release and simply renews the links.
void CVuelixCtrl::attach(CVuelixView* view, vuelix::Frame_Host* frame) {
  if (m_pView && m_pView != view) {
    m_pView->set_owner(nullptr);
    m_pView->print_job().set_limits({});
  }
  m_pView = view;
  frame_ = frame;
  if (!view) {
    // Without a view there is nothing to show the document, so it is dropped here. Replacing one
    // view by another does not come this way, and the document is kept.
    document_.reset();
    return;
  }
  // Created on the first attach and reused on later ones. OnNewDocument runs only for a fresh
  // document, so moving to another view does not reset an existing one.
  if (!document_) {
    document_ = std::make_unique<vuelix::CVuelixDocument>();
    document_->OnNewDocument();
  }
  view->set_owner(this);
  // Every print of the view, whichever path starts it, asks this control's switches.
  view->print_job().set_limits([this](vuelix::Limit l) { return allowed(l); });
}

// For a view that goes away by itself. A late call from a view that has already been replaced is
// ignored by the first test, so it cannot clear the links of its successor.
void CVuelixCtrl::detach_view(CVuelixView* view) {
  if (m_pView != view) return;
  m_pView = nullptr;
  frame_ = nullptr;
  // The document goes with the window, unsaved: nothing is written.
  document_.reset();
}

// One table for the class, built on first use. It holds member pointers and not an object, so each
// control's Ctrl_Dispatch supplies its own instance.
const zy::com::DispatchTable<CVuelixCtrl>& CVuelixCtrl::table() {
  using C = CVuelixCtrl;
  static const zy::com::DispatchTable<C> t = [] {
    zy::com::DispatchTable<C> d;
    // The numbers are the DISPIDs that hosts may have bound to at compile time, so an entry must
    // keep its number. Properties take 1 to 8 and can also be saved by name in scripts.
    d.property(1, "DocumentName", &C::GetDocumentName, &C::SetDocumentName)
        .property(2, "DisplayBorderStyle", &C::GetDisplayBorderStyle, &C::SetDisplayBorderStyle)
        .property(3, "DisplayClientEdge", &C::GetDisplayClientEdge, &C::SetDisplayClientEdge)
        .property(4, "AppTitle", &C::GetAppTitle, &C::SetAppTitle)
        .property(5, "BackColor", &C::GetBackColor, &C::SetBackColor)
        .property(6, "DisplayStandardBar", &C::GetDisplayStandardBar, &C::SetDisplayStandardBar)
        .property(7, "DisplayScroll", &C::GetDisplayScroll, &C::SetDisplayScroll)
        .property(8, "DisplayStatusBar", &C::GetDisplayStatusBar, &C::SetDisplayStatusBar);
    // Methods continue from 9. The numbers 58 and 72 are unassigned, and new members should not
    // close these gaps by renumbering the ones that follow. AboutBox has the negative id -552, the
    // standard DISPID_ABOUTBOX, by which design tools find the box.
    d.method(9, "OpenFile", &C::OpenFile)
        .method(10, "PrintFile", &C::PrintFile)
        .method(11, "ZoomAll", &C::ZoomAll)
        .method(12, "SetTool", &C::SetTool)
        .method(13, "RedrawAll", &C::RedrawAll)
        .method(14, "CloseFile", &C::CloseFile)
        .method(15, "SaveFile", &C::SaveFile)
        .method(16, "ExportDxf", &C::ExportDxf)
        .method(17, "PrintScreen", &C::PrintScreen)
        .method(18, "SetOperation", &C::SetOperation)
        .method(19, "SetColor", &C::SetColor)
        .method(20, "ExportImage", &C::ExportImage)
        .method(21, "PrintRect", &C::PrintRect)
        .method(22, "GetVersionInfo", &C::GetVersionInfo)
        .method(23, "ZoomView", &C::ZoomView)
        .method(24, "ZoomWindow", &C::ZoomWindow)
        .method(25, "InsertImage", &C::InsertImage)
        .method(26, "GetReal", &C::GetReal)
        .method(27, "GetLong", &C::GetLong)
        .method(28, "ExportRectImage", &C::ExportRectImage)
        .method(29, "GetRect", &C::GetRect)
        .method(30, "GetString", &C::GetString)
        .method(31, "PrintAll", &C::PrintAll)
        .method(32, "ExportHpgl", &C::ExportHpgl)
        .method(33, "Object2Image", &C::Object2Image)
        .method(34, "GetTool", &C::GetTool)
        .method(35, "PanView", &C::PanView)
        .method(36, "SetActive", &C::SetActive)
        .method(37, "RectSelect", &C::RectSelect)
        .method(38, "ExportAcadFile", &C::ExportAcadFile)
        .method(39, "ImportMif", &C::ImportMif)
        .method(40, "ExportWmf", &C::ExportWmf)
        .method(41, "SetOperationLimit", &C::SetOperationLimit)
        .method(42, "InsertRectImage", &C::InsertRectImage)
        .method(43, "IsModify", &C::IsModify)
        .method(44, "PrintSetup", &C::PrintSetup)
        .method(45, "PrintDirect", &C::PrintDirect)
        .method(46, "LockObject", &C::LockObject)
        .method(47, "SetBackImage", &C::SetBackImage)
        .method(48, "GetVantorPath", &C::GetVantorPath)
        .method(49, "FindText", &C::FindText)
        .method(50, "ShowForm", &C::ShowForm)
        .method(51, "HideForm", &C::HideForm)
        .method(52, "SetMenu", &C::SetMenu)
        .method(53, "MoveToFront", &C::MoveToFront)
        .method(54, "MoveToBack", &C::MoveToBack)
        .method(55, "MoveToForefront", &C::MoveToForefront)
        .method(56, "MoveToBackmost", &C::MoveToBackmost)
        .method(57, "ShowLibDlg", &C::ShowLibDlg)
        .method(59, "SetDefaultTool", &C::SetDefaultTool)
        .method(60, "ShowToolBar", &C::ShowToolBar)
        .method(61, "GetCurToolID", &C::GetCurToolID)
        .method(62, "SetCurTool", &C::SetCurTool)
        .method(63, "GetSnapObject", &C::GetSnapObject)
        .method(64, "GetCurToolName", &C::GetCurToolName)
        .method(65, "GetObject", &C::GetObject)
        .method(66, "SetPrintImageMark", &C::SetPrintImageMark)
        .method(67, "SetPrintTextMark", &C::SetPrintTextMark)
        .method(68, "OpenFtpFile", &C::OpenFtpFile)
        .method(69, "GetFileBytes", &C::GetFileBytes)
        .method(70, "OpenFileByBytes", &C::OpenFileByBytes)
        .method(71, "OriginalSize", &C::OriginalSize)
        .method(73, "OpenFileWithFileDlg", &C::OpenFileWithFileDlg)
        .method(74, "SetDefaultBool", &C::SetDefaultBool)
        .method(75, "GetDefaultBool", &C::GetDefaultBool)
        .method(76, "SetDefaultLong", &C::SetDefaultLong)
        .method(77, "GetDefaultLong", &C::GetDefaultLong)
        .method(78, "PrintFileWithFileName", &C::PrintFileWithFileName)
        .method(79, "SetDefaultReal", &C::SetDefaultReal)
        .method(80, "GetDefaultReal", &C::GetDefaultReal)
        .method(81, "RotateObject", &C::RotateObject)
        .method(82, "ScaleView", &C::ScaleView)
        .method(83, "ScaleObject", &C::ScaleObject)
        .method(84, "MirrorObject", &C::MirrorObject)
        .method(85, "DrawingToScreen", &C::DrawingToScreen)
        .method(86, "ScreenToDrawing", &C::ScreenToDrawing)
        .method(87, "GetScreenRect", &C::GetScreenRect)
        .method(88, "PrintPreview", &C::PrintPreview)
        .method(89, "SetCurPrinter", &C::SetCurPrinter)
        .method(90, "SetDefaultTextStyle", &C::SetDefaultTextStyle)
        .method(91, "SetLong", &C::SetLong)
        .method(92, "SetPrintXYScale", &C::SetPrintXYScale)
        .method(93, "DivideAllByDuan", &C::DivideAllByDuan)
        .method(94, "HideWindowEx", &C::HideWindowEx)
        .method(95, "SetNiiuquBuchang", &C::SetNiiuquBuchang)
        .method(96, "GetCurrentFileName", &C::GetCurrentFileName)
        .method(97, "SetPrintPage", &C::SetPrintPage)
        .method(98, "SetLanguage", &C::SetLanguage)
        .method(-552, "AboutBox", &C::AboutBox);
    return d;
  }();
  return t;
}

// ---- Events ----

void CVuelixCtrl::FireViewKeyDown(int16_t& key_code, int16_t shift) {
  // The arguments need a named vector because handlers write into it. After the call the first
  // value is copied back to the view's key code, so a handler that sets 0 leaves key_code at 0,
  // and with no change the code comes back as it was.
  std::vector<Variant> args{Variant(key_code), Variant(shift)};
  events_.fire(ev::key_down, args);
  key_code = args[0].i2();
}

void CVuelixCtrl::FireViewKeyUp(int16_t& key_code, int16_t shift) {
  std::vector<Variant> args{Variant(key_code), Variant(shift)};
  events_.fire(ev::key_up, args);
  key_code = args[0].i2();
}

void CVuelixCtrl::FireViewMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
  events_.fire(ev::mouse_down, {Variant(button), Variant(shift), Variant(x), Variant(y)});
}

void CVuelixCtrl::FireViewMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
  events_.fire(ev::mouse_up, {Variant(button), Variant(shift), Variant(x), Variant(y)});
}

void CVuelixCtrl::FireViewMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
  events_.fire(ev::mouse_move, {Variant(button), Variant(shift), Variant(x), Variant(y)});
}

// The key text is held in CP936 and is converted for the BSTR parameter that event_interface()
// declares.
void CVuelixCtrl::FireAcceleratorKey(const std::string& ctr_key, int32_t n_char,
                                     int32_t n_flags) {
  events_.fire(ev::accelerator_key,
               {Variant::from_cp936(ctr_key), Variant(n_char), Variant(n_flags)});
}

// ---- Properties ----
// Without a window the properties keep only what needs no view; the view re-applies the
// rest when it exists.

std::string CVuelixCtrl::GetDocumentName() { return m_strDocumentName; }
// With a view attached, setting the name also opens the file at once. The result of open_file is
// not looked at here, so a caller cannot tell from the property whether the open succeeded.
void CVuelixCtrl::SetDocumentName(std::string name) {
  m_strDocumentName = std::move(name);
  if (m_pView) m_pView->open_file(m_strDocumentName);
  SetModifiedFlag();
}
// Unlike GetDocumentName, which gives the name last set, this one follows the drawing the view
// holds. The stored name serves only when there is no view.
std::string CVuelixCtrl::view_document_name() {
  return m_pView ? m_pView->drawing_file() : m_strDocumentName;
}
int16_t CVuelixCtrl::GetDisplayBorderStyle() { return m_displayBorderStyle; }
void CVuelixCtrl::SetDisplayBorderStyle(int16_t v) {
  m_displayBorderStyle = v;
  if (frame_) frame_->set_border(v != 0);
  SetModifiedFlag();
}
int16_t CVuelixCtrl::GetDisplayClientEdge() { return m_displayClientEdge; }
// The early return comes before SetModifiedFlag, so a change made without a view is stored but
// does not mark the control as modified.
void CVuelixCtrl::SetDisplayClientEdge(int16_t v) {
  m_displayClientEdge = v;
  // Without a window only the value is kept.
  if (!m_pView) return;
  if (frame_) frame_->set_client_edge(v != 0);
  m_pView->invalidate();
  SetModifiedFlag();
}
std::string CVuelixCtrl::GetAppTitle() { return m_strAppTitle; }
void CVuelixCtrl::SetAppTitle(std::string title) {
  m_strAppTitle = std::move(title);
  SetModifiedFlag();
  set_app_title(m_strAppTitle.c_str());
}
// The getter does not read what the setter changes, as the original.
int32_t CVuelixCtrl::GetBackColor() { return 0; }
// The colour goes into setting 0 of the view's operation, and the repaint makes it visible. This
// setter itself keeps no copy.
void CVuelixCtrl::SetBackColor(int32_t colour) {
  if (m_pView) {
    m_pView->operation().system_setting().set_long_val(0, colour);
    m_pView->invalidate();
  }
  SetModifiedFlag();
}
int16_t CVuelixCtrl::GetDisplayStandardBar() { return frame_ && frame_->toolbar_visible() ? 1 : 0; }
void CVuelixCtrl::SetDisplayStandardBar(int16_t v) {
  if (!frame_) return;
  frame_->show_toolbar(v != 0);
  SetModifiedFlag();
}
int16_t CVuelixCtrl::GetDisplayScroll() { return 0; }
// Showing the scroll bars also reserves a strip of kMargin for them, and hiding them sets the
// strip back to 0.
void CVuelixCtrl::SetDisplayScroll(int16_t v) {
  if (!m_pView) return;
  const bool on = v != 0;
  if (frame_) frame_->show_scroll(on);
  const int m = on ? CVuelixView::kMargin : 0;
  GX_Operation& op = m_pView->operation();
  // The operation and the renderer's quick_dc each keep these distances and must be given the same
  // ones, or input and drawing would work with different areas. The transform is recomputed after
  // the resize and before the repaint, so the next paint uses the new area. The renderer can be
  // null, and then only the operation is updated.
  op.set_rect_dist(0, m, m, 0);
  if (GX_Draw_Render* r = op.draw_render()) {
    r->quick_dc().set_rect_dist(0, m, m, 0);
    r->resize();
    r->compute_transf();
  }
  m_pView->invalidate();
  SetModifiedFlag();
}
int16_t CVuelixCtrl::GetDisplayStatusBar() {
  return frame_ && frame_->status_bar_visible() ? 1 : 0;
}
// Only the value 1 shows the bar. A script's True arrives as -1 and hides it, whereas the toolbar
// setter above takes any non-zero value as on.
void CVuelixCtrl::SetDisplayStatusBar(int16_t v) {
  if (!frame_) return;
  frame_->show_status_bar(v == 1);
  SetModifiedFlag();
}

// ---- Files and output ----

int32_t CVuelixCtrl::CloseFile() { return m_pView && m_pView->close_drawing() ? 1 : 0; }

// Accepts its argument, does nothing and reports 0, which callers read as not done. The entry
// stays in the table so that its id remains callable.
int32_t CVuelixCtrl::ExportDxf(std::string) { return 0; }
int32_t CVuelixCtrl::InsertImage(std::string, double, double, double) { return 0; }

// The save switch is tested before the exporter runs, so a refused call leaves no file behind. A
// refusal and a failed export both read as 0.
int32_t CVuelixCtrl::ExportHpgl(std::string fname, int16_t flag) {
  if (!allowed(vuelix::Limit::save)) return 0;
  return vuelix::call_export_plt(fname.c_str(), double(flag), -1) ? 1 : 0;
}

int32_t CVuelixCtrl::Object2Image(std::vector<int32_t>, int32_t, std::string, int32_t, int32_t,
                                  int32_t) {
  return 0;
}


// Writes a file, so the save switch applies here too. The four zeros stand where a rectangle goes,
// and only the width and height come from the caller. The last argument is ignored.
int32_t CVuelixCtrl::ExportWmf(std::string fname, double wid, double hei, int32_t) {
  if (!allowed(vuelix::Limit::save)) return 0;
  // The background is always white, whatever the page asks.
  return vuelix::call_export_rect_wmf(fname.c_str(), 0.0, 0.0, 0.0, 0.0, wid, hei,
                                      RGB(255, 255, 255))
             ? 1
             : 0;
}

int32_t CVuelixCtrl::InsertRectImage(std::string, double, double, double, double) { return 0; }
// A fixed answer that consults neither the view nor the document.
int32_t CVuelixCtrl::IsModify() { return 1; }

std::string CVuelixCtrl::GetVantorPath() {
  // Zero-filled, so the result is an empty string if nothing is written into the buffer.
  char dir[512] = {};
  get_system_dir(dir, sizeof dir);
  return dir;
}

int32_t CVuelixCtrl::GetVersionInfo(std::string, int16_t) { return 0; }
int32_t CVuelixCtrl::ShowLibDlg(int16_t) { return 0; }
// OpenFile, SaveFile, ImportMif, OpenFtpFile, GetFileBytes, OpenFileByBytes,
// OpenFileWithFileDlg and GetCurrentFileName live in members_files.cpp.

// ---- View, tools and settings ----
// Zooms, conversions, tools, the overview windows, the background picture, the default text
// style and the settings tables live in members_view.cpp.

void CVuelixCtrl::ZoomAll() {
  if (m_pView) m_pView->zoom_all();
}
void CVuelixCtrl::RedrawAll() {
  if (m_pView) m_pView->invalidate();
}
// The command at the table's index, as the toolbar sends it (and gated the same way).
void CVuelixCtrl::SetTool(int32_t id, std::string) {
  if (m_pView) m_pView->on_command(m_pView->commands().id(id));
}
void CVuelixCtrl::SetDefaultTool(int32_t id, int16_t is_use) {
  if (m_pView) m_pView->commands().set_enabled(id, is_use != 0);
}
// -1 means that no view is attached.
int32_t CVuelixCtrl::GetTool() { return m_pView ? m_pView->operation().get_active_tool_id() : -1; }
int32_t CVuelixCtrl::ShowToolBar(int32_t, int32_t state) {
  if (frame_) frame_->show_toolbar(state != 0);
  return 0;
}
void CVuelixCtrl::SetMenu(int32_t, int16_t) {}
void CVuelixCtrl::SetOperation(int16_t, int16_t) {}
void CVuelixCtrl::ShowForm(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CVuelixCtrl::HideForm(int32_t) {}

// Accepts -1, 0 and 1. Another value, such as 2, leaves the profile untouched, and the result is 0
// either way. The running module keeps its language because InitInstance picks it once. Writing -1
// has the same effect as having no LANGUAGE key.
int32_t CVuelixCtrl::SetLanguage(int16_t lang, int16_t) {
  // Read at the next load of the module.
  if (lang >= -1 && lang <= 1)
    WritePrivateProfileStringA(vuelix::kSettingSection, "LANGUAGE", std::to_string(lang).c_str(),
                               vuelix::kProfileFile);
  return 0;
}

int32_t CVuelixCtrl::DivideAllByDuan(double, int16_t) { return 0; }
int32_t CVuelixCtrl::SetNiiuquBuchang(double, double, double, int16_t) { return 0; }

// ---- Entity queries and edits ----

// The entity members live in members_entities.cpp.

// ---- Operation limits ----

int16_t CVuelixCtrl::SetOperationLimit(int32_t item_id, int32_t limit_val, std::string password) {
  // A changed switch needs no new attach: the print job's lambda calls allowed() again for each
  // run and so sees the new state.
  return vuelix::set_operation_limit(limits_, item_id, limit_val, password);
}

// ---- Printing ----

// The view's print job asks this control's switches on every run (see attach), so the
// toolbar, the dialogs, the preview and these members are refused alike.

void CVuelixCtrl::PrintFile() {
  if (m_pView) vuelix::print_file(m_pView->print_job(), &m_pView->operation());
}
// Prints as PrintFile does but reports the outcome. Only a refusal, or having no view, gives 0.
// Any other Print_Result gives 1, so 1 does not prove that paper came out.
int32_t CVuelixCtrl::PrintAll(double, int16_t) {
  if (!m_pView) return 0;
  return vuelix::print_file(m_pView->print_job(), &m_pView->operation()) ==
                 vuelix::Print_Result::refused
             ? 0
             : 1;
}
void CVuelixCtrl::PrintScreen() {
  if (m_pView) vuelix::print_screen(m_pView->print_job());
}
// The rectangle is not used: the call prints what PrintScreen prints, and the result is 0 in every
// case.
int32_t CVuelixCtrl::PrintRect(int32_t, int32_t, int32_t, int32_t) {
  if (m_pView) vuelix::print_screen(m_pView->print_job());
  return 0;
}
// Opening the setup is not a print run, so the job's own check would not cover it, and the switch
// is asked here.
int32_t CVuelixCtrl::PrintSetup() {
  if (m_pView && allowed(vuelix::Limit::print)) m_pView->print_setup();
  return 0;
}
int32_t CVuelixCtrl::PrintDirect() {
  if (!m_pView) return 0;
  return vuelix::print_direct(m_pView->print_job(), &m_pView->operation()) ==
                 vuelix::Print_Result::refused
             ? 0
             : 1;
}
// The visible corners are fetched first because the preview needs the area on screen now. Only a
// flag of exactly 1 counts as set, and the result is 0 whether or not the preview was shown.
int32_t CVuelixCtrl::PrintPreview(int16_t flag) {
  if (!m_pView) return 0;
  Zy_Pt lt, rb;
  m_pView->visible_corners(lt, rb);
  vuelix::print_preview(m_pView->print_job(), &m_pView->operation(), flag == 1, lt, rb);
  return 0;
}
void CVuelixCtrl::SetPrintImageMark(std::string name, double hei, double, int16_t flag) {
  if (m_pView) vuelix::set_print_image_mark(m_pView->print_job(), name, hei, flag);
}
void CVuelixCtrl::SetPrintTextMark(std::string, double, std::string, int16_t, int16_t) {}
int32_t CVuelixCtrl::SetPrintXYScale(double, double, int16_t) { return 0; }
// Works without a view, since the page settings are passed to a function that takes no print job.
// The last string is ignored.
int32_t CVuelixCtrl::SetPrintPage(std::string scale, int16_t to_center, std::string header,
                                  int16_t header_align, int16_t header_enable, std::string foot,
                                  int16_t foot_align, int16_t foot_enable, std::string watermark,
                                  std::string) {
  vuelix::set_print_page(scale, to_center, header, header_align, header_enable, foot,
                         foot_align, foot_enable, watermark);
  return 0;
}
int32_t CVuelixCtrl::SetCurPrinter(std::string name, std::string, int32_t paper,
                                   int32_t heng_zong) {
  // Pages written for this member read 0 whatever the choice gave: it stays 0.
  if (m_pView) vuelix::set_cur_printer(m_pView->print_job(), name, paper, heng_zong);
  return 0;
}
// Takes no view and hands over no print job, so the limits installed by attach are not involved.
// That is why both switches are checked in this member.
int32_t CVuelixCtrl::PrintFileWithFileName(std::string file, std::string scale, int32_t,
                                           int16_t) {
  // Failures are reported in a message box; the member's result is always 0. A print into a
  // file is a save too.
  if (!allowed(vuelix::Limit::print)) return 0;
  // With printing allowed but saving refused, an ordinary printer still works, while a printer
  // that writes to a file makes the call return 0 before anything is printed.
  if (vuelix::is_file_printer(vuelix::print_settings().printer_name) &&
      !allowed(vuelix::Limit::save))
    return 0;
  vuelix::print_file_with_name(file, scale);
  return 0;
}

// The page edits the control through dispatch_, so its changes go through the same reading check
// as a script's. The dialog is declared after the page and is therefore destroyed before it. With
// a view the dialog runs through run_modal; without one it is shown only where dialogs are
// possible.
void CVuelixCtrl::OnProperties() {
  // Pages are widgets: a host without a widget application (a script runner) gets none.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  CVuelixPropPage page;
  page.SetObjects(&dispatch_);
  const std::unique_ptr<QDialog> dlg = page.create_dialog(nullptr);
  if (m_pView) m_pView->run_modal(*dlg);
  else if (zy::dialogs_possible()) dlg->exec();
}

// Follows the same path as OnProperties: no widget application means no box, and an attached view
// runs it modally.
void CVuelixCtrl::AboutBox() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  vuelix::CAboutDlg dlg;
  if (m_pView) m_pView->run_modal(dlg);
  else if (zy::dialogs_possible()) dlg.exec();
}

// ---- Persistence and design-time drawing ----

namespace {

constexpr DWORD kPropVersion = vuelix::make_prop_version(1, 0);
// The extent is kept in hundredths of a millimetre, as hosts keep it, at 96 pixels an inch.
constexpr int kHimetricPerInch = 2540;
constexpr int kScreenDpi = 96;

// Adding half the divisor rounds a non-negative size to the nearest unit: 200 pixels give (508000
// + 48) / 96 = 5292. The product is taken in 64 bits because at 2540 per pixel an int would
// overflow above some 845000 pixels.
int32_t to_himetric(int px) {
  return int32_t((int64_t(px) * kHimetricPerInch + kScreenDpi / 2) / kScreenDpi);
}
// The inverse, rounded the same way so that a saved size returns unchanged: 5292 gives (508032 +
// 1270) / 2540 = 200.
int from_himetric(int32_t hm) {
  return int((int64_t(hm) * kScreenDpi + kHimetricPerInch / 2) / kHimetricPerInch);
}

}  // namespace

// Serves both saving and loading, so the order of the exchanges is the stored order and the
// version must stay first. The current size is converted beforehand, which makes it the value
// written on a save, while a load overwrites cx and cy. Each axis is checked separately: a loaded
// -5 by 2646 becomes 200 by 100 pixels. Besides the version, only the extent is exchanged here.
void CVuelixCtrl::DoPropExchange(vuelix::CPropExchange& px) {
  DWORD version = 0;
  px.ExchangeVersion(version, kPropVersion, true);
  int32_t cx = to_himetric(size_.cx), cy = to_himetric(size_.cy);
  const int32_t def_cx = to_himetric(200), def_cy = to_himetric(200);
  px.PX_Long("_ExtentX", cx, def_cx);
  px.PX_Long("_ExtentY", cy, def_cy);
  // A size no window can have loads as the default.
  if (px.IsLoading())
    size_ = SIZE{from_himetric(cx > 0 ? cx : def_cx), from_himetric(cy > 0 ? cy : def_cy)};
}

// Paints a fixed banner into the given bounds and uses neither the view nor the document, so it
// works in a designer where no window exists.
void CVuelixCtrl::OnDraw(HDC dc, const RECT& bounds) const {
  if (!dc) return;
  constexpr int kBannerHeight = 42;
  constexpr COLORREF kShadow = 0xABABAB;
  // A COLORREF is laid out as 0x00bbggrr, so this value is a red, not a blue.
  constexpr COLORREF kBanner = 0x0000FA;
  static constexpr char kText[] = "Vuelix (www.kadrel.example.com)";
  HFONT font =
      CreateFontA(kBannerHeight, 0, 0, 0, 1, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                  CLIP_STROKE_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, "Arial Black");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // Centres the text on x horizontally only. Vertically y remains the top edge of the text, so the
  // banner starts at the middle of the bounds and runs downwards.
  SetTextAlign(dc, TA_CENTER);
  const int x = (bounds.left + bounds.right) / 2, y = (bounds.top + bounds.bottom) / 2;
  // TextOutA takes a count of characters, and the 1 removes the terminating null that sizeof
  // includes.
  const int n = int(sizeof kText - 1);
  // The grey shadow goes first and the banner is then drawn over it, one pixel right and down. In
  // the reverse order the shadow would cover the red. For bounds from 0 to 200 the shadow is
  // centred on 100 and the banner on 101.
  SetTextColor(dc, kShadow);
  TextOutA(dc, x, y, kText, n);
  SetTextColor(dc, kBanner);
  TextOutA(dc, x + 1, y + 1, kText, n);
  // The old font must be selected back before the delete, because GDI does not delete a font that
  // is still selected into a device context.
  SelectObject(dc, old);
  DeleteObject(font);
}
