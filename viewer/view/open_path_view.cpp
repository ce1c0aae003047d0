// The view's open path: every open of a drawing ends here.

#include <filesystem>
#include <vector>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "viewer/control/plugin_binders.h"
#include "viewer/print/print_members.h"
#include "viewer/view/open_path.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_tran.h"

namespace {

// The import names the active viewport configuration "*Active"; without one, extents.
void zoom_active_or_all(GX_Operation& op) {
  if (GX_Drawing* d = op.drawing()) {
    for (GX_Object* o = d->named_view_list().get_head(); o; o = o->next()) {
      auto* v = static_cast<GX_Named_View*>(o);
      const char* name = v->name().ascii();
      if (name && std::string(name) == "*Active") {
        op.zoom_window(v->lt(), v->rb());
        op.redraw_all();
        return;
      }
    }
  }
  op.zoom_all();
}

void error_box(const char* text_utf8) {
  MessageBoxA(nullptr, zy::utf8_to_cp936(text_utf8).c_str(), get_app_title(),
              MB_OK | MB_ICONERROR);
}

}  // namespace

bool CVuelixView::open_file(const std::string& path) {
  // Paths keep their letter case; only the extension test folds it.
  if (vuelix::print_run_active()) return false;
  const std::string source = vuelix::trim_right(path);
  if (source.empty()) return false;
  const std::string ext = vuelix::path_extension(source);
  vuelix::Temp_File download;
  std::string local = source;
  if (vuelix::is_remote_address(source)) {
    std::string why;
    if (!vuelix::download(source, download, &why)) {
      error_box("URL文件无法打开,\r\n可能是文件地址或网路连接错误");
      return false;
    }
    local = download.path();
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(zy::cp936_to_utf8(local), ec);
  if (ec) {
    error_box("打开失败，找不到此文件");
    return false;
  }
  if (size < 2) return false;

  gx_set_active_operation(op_.get());
  op_->clear_all_tools();
  // A failed read puts the old drawing and its selection back.
  const std::shared_ptr<GX_Drawing> old = op_->shared_drawing();
  std::vector<GX_Drawable*> selected;
  if (old)
    for (Zy_Void_Node* n = op_->selection().head(); n; n = n->next())
      selected.push_back(static_cast<GX_Drawable*>(n->data()));

  progress_text("正在读取图形文件...", RGB(0, 255, 0));
  bool ok = false;
  const bool replaces = ext != "rml";
  if (replaces) {
    op_->create_drawing(local.c_str());
    setup_renderer();
  }
  if (ext == "krx" || ext == "jxn") {
    ok = op_->load_jxn(local.c_str());
  } else if (ext == "dwg" || ext == "dxf") {
    op_->rec_cmd_pause();
    char note[512] = {};
    ok = vuelix::call_import_acad_file(local.c_str(), note);
    import_note_ = note;
    op_->rec_cmd_continue();
  } else if (ext == "rml") {
    ok = true;  // markup files add nothing yet
  } else {
    GX_Draw_Render* r = renderer();
    Zy_Pt centre(0, 0, 0);
    if (r) {
      const RECT& c = r->quick_dc().client_rect();
      centre = Zy_Pt((c.left + c.right) / 2, (c.top + c.bottom) / 2, 0) * r->screen_to_drawing();
    }
    ok = api_gx_create_image(local.c_str(), centre) != 0;
  }
  if (!ok) {
    if (replaces) {
      op_->drawing(old);
      if (GX_Draw_Render* r = renderer()) r->drawing(op_->drawing());
      setup_renderer();
      for (GX_Drawable* e : selected) op_->add_entity_to_selection(e, false);
    }
    changed();
    refresh_border();
    rebind_overviews();
    return false;
  }
  progress_text("正在重建显示数据...", RGB(0, 255, 0));
  if (GX_Drawing* d = op_->drawing()) {
    d->build_draw(false);
    d->rebuild_max_rect();
  }
  current_file_ = source;
  if (GX_Draw_Render* r = renderer()) {
    r->drawing(op_->drawing());
    r->compute_transf();
  }
  zoom_active_or_all(*op_);
  changed();
  refresh_border();
  rebind_overviews();
  return true;
}
