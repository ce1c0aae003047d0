#include "kernel/display/gx_operation.h"

#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_extend_obj.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/krx/gx_krx_stream.h"

namespace {

// A failed file operation always carries a non-zero result, even one the stream left at ok.
GX_Result krx_result(bool ok, const GX_Krx_Stream& io) {
  if (ok) return gx_result::ok;
  return io.last_result() != gx_result::ok ? io.last_result() : gx_result::internal_error;
}

GX_Result krx_load(GX_Operation& op, GX_Drawing& drawing, const char* path) {
  GX_Krx_Stream io;
  io.drawing(&drawing);
  io.op(&op);
  const bool ok = io.load_jxn(path);
  if (ok && io.damaged()) return gx_result::read_with_losses;
  return krx_result(ok, io);
}

GX_Result krx_save(GX_Operation& op, GX_Drawing& drawing, const char* path) {
  // The file keeps the view it was saved in: the visible rectangle of the current view.
  if (GX_Draw_Render* r = op.draw_render()) {
    const Zy_Rect& seen = r->quick_dc().visible_rect();
    const Zy_Pt &lt = seen.lt(), &rb = seen.rb();
    if (std::isfinite(lt.x) && std::isfinite(lt.y) && std::isfinite(rb.x) && std::isfinite(rb.y) &&
        (lt.x != rb.x || lt.y != rb.y)) {
      drawing.drawing_info().draw_lt(lt);
      drawing.drawing_info().draw_rb(rb);
    }
  }
  GX_Krx_Stream io;
  io.drawing(&drawing);
  // The header's preview draws through the operation's window and renderer.
  io.op(&op);
  return krx_result(io.save_jxn(path), io);
}

}  // namespace

Zy_Void_List g_operation_list;
thread_local GX_Operation* g_active_operation = nullptr;
GX_Drawing_Op_Callback g_drawing_op_callback = nullptr;
GX_Jxn_File_Fn g_jxn_loader = krx_load;
GX_Jxn_File_Fn g_jxn_saver = krx_save;

void gx_set_active_operation(GX_Operation* op) {
  g_active_operation = op;
  gx_context::set_active(op);
}

GX_Operation::GX_Operation() {
  undo_.state(0);
  undo_.enable(true);
  g_operation_list.addIfAbsent(this);
  reset_undo();
}

GX_Operation::~GX_Operation() {
  // Extension tools outlive the operation: they must not keep pointing at it.
  for (Zy_Void_Node* n = g_extend_obj_list.head(); n; n = n->next()) {
    auto* run = static_cast<Extend_Obj_Run*>(n->data());
    if (run && run->tool && run->tool->operation() == this) run->tool->operation(nullptr);
  }
  clear_all_tools();
  gx_flush_tool_graveyard(this);
  clear_message_list();
  g_operation_list.remove_value(this);
  if (g_active_operation == this) gx_set_active_operation(nullptr);
  if (gx_context::active() == this) gx_context::set_active(nullptr);
  reset_undo();
  if (drawing_) close_drawing();
  renders_.kill_all();
  temp_text_.reset();
  if (g_operation_list.is_empty()) gx_set_active_operation(nullptr);
}

bool GX_Operation::drawing_shared() const { return drawing_ && drawing_.use_count() > 1; }

void GX_Operation::reset_undo() {
  undo_.restart(drawing_.get());
}

void GX_Operation::release_drawing() { drawing_.reset(); }

void GX_Operation::fire(const char* event) {
  if (g_drawing_op_callback) g_drawing_op_callback(drawing_.get(), event, "");
}

void GX_Operation::init_undoredo(GX_Drawing*) {
  if (settings_.get_long_val(gx_setting::long_undo_recording) != 0) reset_undo();
}

void GX_Operation::rebuild_draw_render_list(GX_Drawing*, HWND) {
  renders_.kill_all();
  auto* r = new GX_Draw_Render;
  renders_.add(r);
  r->init(this, nullptr);
}

void GX_Operation::bind_renderer_surface() {
  GX_Draw_Render* r = renders_.cur();
  if (!r) return;
  r->quick_dc().set_rect_dist(rect_dist_[0], rect_dist_[1], rect_dist_[2], rect_dist_[3]);
  r->quick_dc().resize();
}

void GX_Operation::create_drawing(const char* name) {
  text_style_ = nullptr;
  dim_style_ = nullptr;
  clear_selectlist(false);
  undo_.cmd_list().kill_all_command();
  // Renderers watch the drawing; drop them before it may go.
  renders_.kill_all();
  release_drawing();
  reset_undo();
  drawing_ = std::make_shared<GX_Drawing>(GX_String(name ? name : ""));
  init_undoredo(drawing_.get());
  rebuild_draw_render_list(drawing_.get(), window_);
  fire("After Create");
}

bool GX_Operation::close_drawing() {
  renders_.kill_all();
  release_drawing();
  reset_undo();
  return true;
}

void GX_Operation::init(HWND w, const char* name) {
  create_drawing(name);
  window_ = w;
  init_undoredo(drawing_.get());
  rebuild_draw_render_list(drawing_.get(), w);
  bind_renderer_surface();
  if (GX_Draw_Render* r = renders_.cur()) {
    const RECT& c = r->quick_dc().client_rect();
    const double width = std::abs(double(c.right) - c.left);
    const double height = std::abs(double(c.top) - c.bottom);
    r->paper_width(width);
    r->paper_height(height);
    r->mode_center(Zy_Pt(width * 0.5, height * 0.5, 0));
  }
}

void GX_Operation::init(HWND w, GX_Drawing* d) {
  window_ = w;
  drawing(d);
  rebuild_draw_render_list(drawing_.get(), w);
  bind_renderer_surface();
}

void GX_Operation::drawing(GX_Drawing* d) {
  if (d == drawing_.get()) return drawing(drawing_);
  std::shared_ptr<GX_Drawing> share;
  for (Zy_Void_Node* n = g_operation_list.head(); n && d && !share; n = n->next()) {
    auto* other = static_cast<GX_Operation*>(n->data());
    if (other->drawing_.get() == d) share = other->drawing_;
  }
  drawing(share || !d ? std::move(share) : std::shared_ptr<GX_Drawing>(d));
}

void GX_Operation::drawing(std::shared_ptr<GX_Drawing> d) {
  if (d != drawing_) {
    // The old drawing goes first (when this was its last share), as renderers watch it.
    release_drawing();
    drawing_ = std::move(d);
    for (GX_Draw_Render* r = renders_.head(); r; r = r->next()) r->drawing(drawing_.get());
  }
  // With long[26] at 0 the host keeps the log bound as it was; steps whose objects or lists
  // go with an old drawing forget them, so the log never touches freed memory.
  init_undoredo(drawing_.get());
}

bool GX_Operation::load_jxn(const char* path) {
  // Entities leave the selection unselected: a stale flag would keep them out of it later.
  clear_selectlist(false);
  if (!path) return false;
  if (!drawing_) create_drawing("no name");
  fire("Before Load");
  last_result_ = g_jxn_loader ? g_jxn_loader(*this, *drawing_, path) : gx_result::usage_error;
  fire("After Load");
  // A damaged file still loads what came before the damage; last_file_result() tells.
  return last_result_ == gx_result::ok || last_result_ == gx_result::read_with_losses;
}

bool GX_Operation::save_jxn(const char* path) {
  if (!path) return false;
  fire("Before Save");
  if (!drawing_) {
    last_result_ = gx_result::usage_error;
  } else {
    last_result_ = g_jxn_saver ? g_jxn_saver(*this, *drawing_, path) : gx_result::usage_error;
  }
  fire("After Save");
  return last_result_ == gx_result::ok;
}

void GX_Operation::set_rect_dist(int32_t top, int32_t right, int32_t bottom, int32_t left) {
  rect_dist_[0] = top;
  rect_dist_[1] = right;
  rect_dist_[2] = bottom;
  rect_dist_[3] = left;
}

void GX_Operation::temp_tool_text(GX_Drawable* t) {
  if (t != temp_text_.get()) temp_text_.reset(t);
}

Zy_Void_List& GX_Operation::selection() { return drawing_->selection(); }

GX_Layer* GX_Operation::current_layer() const {
  return drawing_ ? drawing_->current_layer() : nullptr;
}

void GX_Operation::current_layer(GX_Layer* layer) {
  if (drawing_) drawing_->current_layer(layer);
}

void GX_Operation::build_draw(bool skip_saved_nodes) {
  if (drawing_) drawing_->build_draw(skip_saved_nodes);
}

void GX_Operation::undo(Zy_Void_List& touched) {
  // Objects the steps make must not be recorded in another operation's log.
  gx_context::Scope scope(this);
  undo_.undo(touched);
}

void GX_Operation::redo(Zy_Void_List& touched) {
  gx_context::Scope scope(this);
  undo_.redo(touched);
}

int GX_Operation::delete_block(const char* name, int16_t mode) {
  if (!drawing_) return -1;
  // The steps go into this operation's log.
  gx_context::Scope scope(this);
  return drawing_->delete_block(name, mode);
}

Zy_Tran GX_Operation::drawing_to_screen() const {
  GX_Draw_Render* r = renders_.cur();
  return r ? r->drawing_to_screen() : Zy_Tran();
}

bool GX_Operation::view_transform(Zy_Tran& out) const {
  const GX_Draw_Render* r = cur_draw_render();
  if (!r) return false;
  out = r->drawing_to_screen();
  return true;
}

Zy_Tran GX_Operation::screen_to_drawing() const {
  GX_Draw_Render* r = renders_.cur();
  return r ? r->screen_to_drawing() : Zy_Tran();
}
