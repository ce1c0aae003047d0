#pragma once

// CVuelixCtrl: the viewer control that pages create, with its automation interface
// (_DVuelix: eight properties, the methods with their fixed ids, AboutBox) and its events
// (_DVuelixEvents).
//
// Pages and tests reach it only through dispatch() (ids and names as the interface has them,
// names without regard to case); C++ hosts may also call the members directly. The control
// owns its operation limits and its event connections; it borrows its view (null until the
// view exists). Members that need the view or later parts of the control give their failure
// value until then (docs/viewer.md lists the members). Single-threaded: everything runs on
// the thread that created the control.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "platform/com/events.h"
#include "platform/com/type_info.h"
#include "platform/gdi/gdi.h"
#include "viewer/ground/operation_limits.h"
#include "viewer/control/vuelix_document.h"
#include "viewer/view/view_owner.h"
#include "viewer/vuelix_export.h"

class CVuelixView;

namespace vuelix {
class CPropExchange;
// The frame around the view, as the control's properties reach it (the widget layer
// implements it; a control without a window has none).
class Frame_Host {
 public:
  virtual ~Frame_Host() = default;
  virtual bool toolbar_visible() const = 0;
  virtual void show_toolbar(bool on) = 0;
  virtual bool status_bar_visible() const = 0;
  virtual void show_status_bar(bool on) = 0;
  // The view's scroll bar and layout strip.
  virtual void show_scroll(bool on) = 0;
  // The control window's single border.
  virtual void set_border(bool on) = 0;
  // The sunken client edge around the view.
  virtual void set_client_edge(bool on) = 0;
};
}  // namespace vuelix

// The control's event ids (the first five are the stock events' ids).
namespace vuelix::event {
constexpr DISPID key_down = -602;
constexpr DISPID key_up = -604;
constexpr DISPID mouse_down = -605;
constexpr DISPID mouse_move = -606;
constexpr DISPID mouse_up = -607;
constexpr DISPID accelerator_key = 1;
}  // namespace vuelix::event

class VUELIX_API CVuelixCtrl : public zy::com::Object, public vuelix::View_Owner {
 public:
  using Variant = zy::com::Variant;

  CVuelixCtrl();
  ~CVuelixCtrl() override;
  CVuelixCtrl(const CVuelixCtrl&) = delete;
  CVuelixCtrl& operator=(const CVuelixCtrl&) = delete;

  // zy::com::Object
  zy::com::Dispatch& dispatch() override { return dispatch_; }
  zy::com::EventSource* events() override { return &events_; }
  // The interface as a table, shared by every control.
  static const zy::com::DispatchTable<CVuelixCtrl>& table();
  // The type library VUELIXLib as the module describes it: _DVuelix, _DVuelixEvents and the
  // class Vuelix, with their help strings.
  static std::shared_ptr<const zy::com::TypeLib> type_library();
  // The registered type library (version 1.0) for a locale; TYPE_E_LIBNOTREGISTERED before
  // the module was registered.
  HRESULT GetTypeLib(uint32_t lcid, std::shared_ptr<const zy::com::TypeLib>& out) const;
  // The class ids of the control's property pages (one: CVuelixPropPage).
  static const std::vector<CLSID>& GetPropPageIDs();
  // The standard properties verb: the property page over this control, modal.
  void OnProperties();

  CVuelixView* view() const { return m_pView; }
  // The window layer links the view and frame once they exist; the view unlinks itself
  // when it goes, so every member afterwards finds none and gives its failure value.
  void attach(CVuelixView* view, vuelix::Frame_Host* frame);
  void detach_view(CVuelixView* view);
  vuelix::Frame_Host* frame() const { return frame_; }
  vuelix::Operation_Limits& limits() { return limits_; }
  // True when the switch allows the work; every save, export and print member asks first.
  bool allowed(vuelix::Limit l) const { return limits_.allowed(l); }
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  // The document made with the view (null without one).
  vuelix::CVuelixDocument* document() const { return document_.get(); }

  // The control's size in pixels, 200 x 200 until the host sets it.
  SIZE GetControlSize() const { return size_; }
  void SetControlSize(int cx, int cy) { size_ = SIZE{cx, cy}; }
  // Persistence: the version (1.0, older ones converted) and the control's extent. The eight
  // properties are not persisted: a page sets them through the interface.
  void DoPropExchange(vuelix::CPropExchange& px);
  // The design-time picture, drawn where no frame covers the control: the product banner,
  // centred on the bounds. A null DC draws nothing.
  void OnDraw(HDC dc, const RECT& bounds) const;

  // Events, as the view fires them. A sink may change the key code.
  // vuelix::View_Owner: the view's events go to the page as the control's events.
  void view_gone(CVuelixView& view) override { detach_view(&view); }
  void view_mouse_down(int16_t b, int16_t f, int32_t x, int32_t y) override {
    FireViewMouseDown(b, f, x, y);
  }
  void view_mouse_up(int16_t b, int16_t f, int32_t x, int32_t y) override {
    FireViewMouseUp(b, f, x, y);
  }
  void view_mouse_move(int16_t b, int16_t f, int32_t x, int32_t y) override {
    FireViewMouseMove(b, f, x, y);
  }
  void view_key_down(int16_t& key, int16_t flags) override { FireViewKeyDown(key, flags); }
  void view_key_up(int16_t& key, int16_t flags) override { FireViewKeyUp(key, flags); }
  void view_accelerator_key(const std::string& which, int32_t key, int32_t flags) override {
    FireAcceleratorKey(which, key, flags);
  }
  bool view_modify_allowed() const override { return allowed(vuelix::Limit::modify); }
  // The file the view shows now: what the last open was given, by OpenFile, DocumentName or
  // the view's own commands.
  std::string view_document_name() override;

  void FireViewKeyDown(int16_t& key_code, int16_t shift);
  void FireViewKeyUp(int16_t& key_code, int16_t shift);
  void FireViewMouseDown(int16_t button, int16_t shift, int32_t x, int32_t y);
  void FireViewMouseUp(int16_t button, int16_t shift, int32_t x, int32_t y);
  void FireViewMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y);
  void FireAcceleratorKey(const std::string& ctr_key, int32_t n_char, int32_t n_flags);

  // ---- Properties (strings are CP936) ----
  std::string GetDocumentName();
  void SetDocumentName(std::string name);
  int16_t GetDisplayBorderStyle();
  void SetDisplayBorderStyle(int16_t v);
  int16_t GetDisplayClientEdge();
  void SetDisplayClientEdge(int16_t v);
  std::string GetAppTitle();
  void SetAppTitle(std::string title);
  int32_t GetBackColor();
  void SetBackColor(int32_t colour);
  int16_t GetDisplayStandardBar();
  void SetDisplayStandardBar(int16_t v);
  int16_t GetDisplayScroll();
  void SetDisplayScroll(int16_t v);
  int16_t GetDisplayStatusBar();
  void SetDisplayStatusBar(int16_t v);

  // ---- Files and output ----
  void OpenFile(std::string filename);
  int32_t CloseFile();
  int32_t SaveFile(std::string fname);
  int32_t ExportDxf(std::string fname);
  int32_t ExportImage(std::string fname, int32_t wid, int32_t hei, int16_t type, int32_t back);
  int32_t InsertImage(std::string file, double px, double py, double angle);
  int32_t ExportRectImage(std::string file, double lt_x, double lt_y, double rb_x, double rb_y,
                          int32_t width, int32_t height, int16_t type, int32_t back);
  int32_t ExportHpgl(std::string fname, int16_t flag);
  int32_t Object2Image(std::vector<int32_t> ids, int32_t count, std::string image, int32_t wid,
                       int32_t hei, int32_t back);
  int32_t ExportAcadFile(std::string fname, int32_t type, int32_t version);
  int32_t ImportMif(std::string fname, int32_t layer_index);
  int32_t ExportWmf(std::string fname, double wid, double hei, int32_t back);
  int32_t InsertRectImage(std::string file, double ltx, double lty, double rbx, double rby);
  int32_t IsModify();
  std::string GetVantorPath();
  int32_t GetVersionInfo(std::string verinfo, int16_t show_dlg);
  int32_t ShowLibDlg(int16_t flag);
  int32_t OpenFtpFile(std::string server, std::string user, std::string password, int32_t port,
                      std::string fname, std::string flags);
  Variant GetFileBytes(std::string filetype);
  int32_t OpenFileByBytes(Variant bytes, std::string filetype);
  int32_t OpenFileWithFileDlg(int16_t flag);
  std::string GetCurrentFileName(int16_t flag);

  // ---- View, tools and settings ----
  void ZoomAll();
  void RedrawAll();
  int32_t ZoomView(double val);
  int32_t ZoomWindow(double p0x, double p0y, double p1x, double p1y);
  int32_t PanView(double p0x, double p0y, double p1x, double p1y);
  int32_t ScaleView(double scale, double base_x, double base_y);
  void OriginalSize();
  int32_t DrawingToScreen(std::array<double, 2>& pt);
  int32_t ScreenToDrawing(std::array<double, 2>& pt);
  void GetScreenRect(std::array<double, 4>& pts);
  void SetTool(int32_t id, std::string name);
  void SetDefaultTool(int32_t id, int16_t is_use);
  int32_t GetTool();
  int32_t GetCurToolID();
  std::string GetCurToolName();
  int32_t SetCurTool(int32_t tool_id, std::string tool_name);
  int32_t SetActive();
  int32_t ShowToolBar(int32_t toolbar_id, int32_t state);
  int32_t HideWindowEx(int32_t wnd, int32_t flag);
  void SetMenu(int32_t menu_id, int16_t is_use);
  void SetOperation(int16_t opid, int16_t val);
  void ShowForm(int32_t form_id, int32_t left, int32_t top, int32_t right, int32_t bottom);
  void HideForm(int32_t form_id);
  int32_t SetColor(int32_t color_id, int32_t color_val);
  void SetDefaultLong(int32_t item_id, int32_t val);
  int32_t GetDefaultLong(int32_t item_id);
  void SetDefaultReal(int32_t item_id, double val);
  double GetDefaultReal(int32_t item_id);
  bool SetDefaultBool(int32_t item_id, bool val);
  bool GetDefaultBool(int32_t item_id);
  int32_t SetBackImage(std::string file, int16_t flag, int32_t cx, int32_t cy);
  int32_t SetDefaultTextStyle(std::string small_font, std::string big_font, int16_t flag);
  int32_t SetLanguage(int16_t lang, int16_t flag);
  int32_t DivideAllByDuan(double length, int16_t flag);
  int32_t SetNiiuquBuchang(double actual, double left, double right, int16_t flag);

  // ---- Entity queries and edits ----
  double GetReal(int32_t object_id, int32_t item_id);
  int32_t GetLong(int32_t object_id, int32_t item_id);
  std::string GetString(int32_t object_id, int32_t item_id);
  int32_t GetRect(int32_t object_id, std::array<double, 4>& pts);
  int32_t GetObject(int32_t index);
  int32_t FindText(std::string text, int16_t flag);
  int32_t GetSnapObject();
  int32_t RectSelect(double ltx, double lty, double rbx, double rby, int16_t flag);
  int32_t LockObject(int32_t obj_id, int16_t val);
  int32_t SetLong(int32_t object_id, int32_t item_id, int32_t val);
  void MoveToFront(int32_t obj_id);
  void MoveToBack(int32_t obj_id);
  void MoveToForefront(int32_t obj_id);
  void MoveToBackmost(int32_t obj_id);
  int32_t RotateObject(int32_t object_id, double base_x, double base_y, double angle,
                       int16_t flag);
  int32_t ScaleObject(int32_t obj_id, double base_x, double base_y, double sx, double sy,
                      int16_t flag);
  int32_t MirrorObject(int32_t object_id, double p0x, double p0y, double p1x, double p1y,
                       int16_t if_delete);

  // ---- Operation limits ----
  int16_t SetOperationLimit(int32_t item_id, int32_t limit_val, std::string password);

  // ---- Printing ----
  void PrintFile();
  int32_t PrintAll(double angle, int16_t flag);
  void PrintScreen();
  int32_t PrintRect(int32_t ltx, int32_t lty, int32_t rbx, int32_t rby);
  int32_t PrintSetup();
  int32_t PrintDirect();
  int32_t PrintPreview(int16_t flag);
  void SetPrintImageMark(std::string image, double height, double width, int16_t flag);
  void SetPrintTextMark(std::string text, double height, std::string font, int16_t position,
                        int16_t flag);
  int32_t SetPrintXYScale(double xscale, double yscale, int16_t flag);
  int32_t SetPrintPage(std::string scale, int16_t to_center, std::string header,
                       int16_t header_align, int16_t header_enable, std::string footer,
                       int16_t foot_align, int16_t foot_enable, std::string watermark,
                       std::string flag);
  int32_t SetCurPrinter(std::string name, std::string port, int32_t paper_size,
                        int32_t orientation);
  int32_t PrintFileWithFileName(std::string filename, std::string scale, int32_t paper_size,
                                int16_t is_preview);

  void AboutBox();

 private:
  // Writes the view's drawing by the name's extension: 1 written, 0 failed, -1 refused.
  int save_as(const std::string& path);
  // GetObject walks on from its last answer, so enumerating a drawing stays linear; the
  // answer counts only while the object lists' change count is the one it was given at.
  int32_t enum_index_ = 0;
  uint32_t enum_handle_ = 0;
  uint64_t enum_changes_ = 0;

  CVuelixView* m_pView = nullptr;
  vuelix::Frame_Host* frame_ = nullptr;
  std::unique_ptr<vuelix::CVuelixDocument> document_;
  SIZE size_{200, 200};
  std::string m_strDocumentName;
  int16_t m_displayBorderStyle = 0;
  int16_t m_displayClientEdge = 0;
  std::string m_strAppTitle;
  bool modified_ = false;
  vuelix::Operation_Limits limits_;
  zy::com::EventSource events_;
  // Refuses every member while the view reads a drawing: a page's timer would otherwise
  // act on the drawing the read is about to replace.
  class Ctrl_Dispatch : public zy::com::TableDispatch<CVuelixCtrl> {
   public:
    Ctrl_Dispatch(CVuelixCtrl& ctrl, const zy::com::DispatchTable<CVuelixCtrl>& table)
        : TableDispatch(ctrl, table), ctrl_(ctrl) {}
    HRESULT invoke(DISPID id, WORD flags, std::vector<Variant>& args, Variant* result,
                   zy::com::ExcepInfo* err) override;

   private:
    CVuelixCtrl& ctrl_;
  };
  Ctrl_Dispatch dispatch_;
};
