// Saving, loading and inserting whole drawings as KRX files.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_void_list.h"

namespace {

// Every object of `list`, so the list can change while they are visited.
std::vector<GX_Object*> members(GX_Object_List& list) {
  std::vector<GX_Object*> out;
  for (GX_Object* p = list.get_head(); p; p = p->next()) out.push_back(p);
  return out;
}

void move_all(GX_Object_List& from, GX_Object_List& to) {
  while (GX_Object* p = from.get_head()) {
    from.remove(p);
    to.add_tail(p);
  }
}

// Points every drawable of the list, and of the block definitions in it, at `d`.
void rebind_drawing(GX_Object_List& list, GX_Drawing& d, int depth = 0) {
  GX_Entity_Link* link = GX_Entity_Link::get();
  for (GX_Object* p = list.get_head(); p; p = p->next()) {
    if (auto* e = dynamic_cast<GX_Drawable*>(p)) e->drawing(&d);
    // Blocks nest only through references, never by containment; the depth is a guard.
    if (link && depth < 2)
      if (GX_Object_List* inner = link->block_entities(*p)) rebind_drawing(*inner, d, depth + 1);
  }
}

void copy_info(GX_Drawing_Info& from, GX_Drawing_Info& to) {
  to.set_major_revision(from.major_revision());
  to.set_minor_revision(from.minor_revision());
  for (int i = 0; i < 8; ++i) to.text(i) = from.text(i);
  to.flag(from.flag());
  from.prop_list().copy_to(to.prop_list());
  to.max_lt(from.max_lt());
  to.max_rb(from.max_rb());
  to.draw_lt(from.draw_lt());
  to.draw_rb(from.draw_rb());
}

// Moves everything a load read from `from` into `to`.
void move_contents(GX_Drawing& from, GX_Drawing& to) {
  copy_info(from.drawing_info(), to.drawing_info());
  move_all(from.text_style_list(), to.text_style_list());
  move_all(from.dim_style_list(), to.dim_style_list());
  move_all(from.named_view_list(), to.named_view_list());
  move_all(from.layer_list(), to.layer_list());
  move_all(from.view_port_list(), to.view_port_list());
  move_all(from.line_type_list(), to.line_type_list());
  move_all(from.block_list(), to.block_list());
  move_all(from.layout_list(), to.layout_list());
  move_all(from.hide_list(), to.hide_list());
  move_all(from.shp_list(), to.shp_list());
  move_all(from.mline_type_list(), to.mline_type_list());
  move_all(from.hatch_type_list(), to.hatch_type_list());
  move_all(from.object_list(), to.object_list());
  rebind_drawing(to.object_list(), to);
  rebind_drawing(to.block_list(), to);
  // An empty reference name in the file keeps the one the drawing had.
  if (!from.ref_name().empty()) to.ref_name() = from.ref_name();
  to.read_version(from.read_version());
  to.max_system_id(std::max(to.max_system_id(), from.max_system_id()));
  to.rebuild_max_rect();
}

// The first line of what a damaged file's reader says (UTF-8), in the window's language.
const char* damaged_file_text() {
  return zy::ui_pick("此文件损坏,读取错误!", "This file is damaged: read error!");
}

}  // namespace

void GX_Krx_Stream::fail_save(GX_Result r) {
  // A record that could not be written leaves the file incomplete: close then removes the
  // temporary file and keeps the target as it was.
  fail(r);
}

GX_Result GX_Krx_Stream::write_drawing(const char* path, Zy_Void_List* objects) {
  GX_Drawing* d = drawing();
  if (!d || !path) return gx_result::usage_error;
  d->fi_position() = Zy_Pt();
  // The record carries the new name; a failed save gives the drawing its old one back.
  GX_String old_name = d->filename();
  d->set_filename(path);
  ref_name() = d->ref_name();
  dropped_.clear();
  GX_Result r = begin_save(path);
  auto put = [&](GX_Object* obj, bool step) {
    if (r) return;
    if (step) d->progress().run_callback_fun(obj);
    r = obj->serialize(*this);
  };
  put(&d->drawing_info(), false);
  if (!objects) {
    for (GX_Object_List* list : {&d->text_style_list(), &d->dim_style_list(), &d->named_view_list(),
                                 &d->layer_list(), &d->view_port_list(), &d->line_type_list(),
                                 &d->block_list()})
      for (GX_Object* p = list->get_head(); p && !r; p = p->next()) put(p, true);
    GX_Object* first = d->object_list().get_head();
    if (save_ref_file() && d->ref_tail() && d->object_list().contains(d->ref_tail()))
      first = d->ref_tail()->next();
    for (GX_Object* p = first; p && !r; p = p->next()) put(p, true);
    // The file has no record for a page setup: the save says so rather than losing it unseen.
    for (GX_Object* l = d->layout_list().get_head(); l; l = l->next())
      if (static_cast<GX_Layout*>(l)->page_setup().kept) note_dropped("paper layout page setups");
  } else {
    for (GX_Object_List* list : {&d->text_style_list(), &d->block_list(), &d->dim_style_list(),
                                 &d->named_view_list(), &d->layer_list(), &d->view_port_list()})
      for (GX_Object* p = list->get_head(); p && !r; p = p->next()) put(p, false);
    for (Zy_Void_Node* n = objects->head(); n && !r; n = n->next())
      if (n->data()) put(static_cast<GX_Object*>(n->data()), false);
  }
  if (r) fail_save(r);
  GX_Result c = end_save();
  if (r || c) {
    std::string name = old_name.to_cp936();
    d->set_filename(name.c_str());
  } else {
    gx_krx_report_dropped(*this);
  }
  return r ? r : c;
}

bool GX_Krx_Stream::save_jxn(const char* path) {
  last_result_ = write_drawing(path, nullptr);
  return last_result_ == gx_result::ok;
}

bool GX_Krx_Stream::save_objlist(const char* path, Zy_Void_List& objects) {
  last_result_ = write_drawing(path, &objects);
  return last_result_ == gx_result::ok;
}

GX_Result GX_Krx_Stream::read_file_into(GX_Drawing& target, const char* path) {
  GX_Drawing* own = drawing();
  drawing(&target);
  target.fi_position() = Zy_Pt();
  // Files the drawing names (pictures) are looked for beside it while it is read.
  target.set_filename(path);
  header_read_ = false;
  GX_Result r = begin_load(path);
  // One message for the whole file, shown by the load once it knows what was kept.
  gather_reports(true);
  whole_read_ = true;
  read_share_.reset();
  if (!r) r = read_to_end();
  stopped_at_ = file_offset();
  read_size_ = file_size();
  gather_reports(false);
  whole_read_ = false;
  end_load();
  const std::string note = read_share_ && header_read_ ? read_share_->note() : std::string();
  // What the objects hold (shared pictures) stays with them; the share itself goes.
  read_share_.reset();
  if (!note.empty())
    MessageBoxA(nullptr, zy::utf8_to_cp936(note).c_str(), get_app_title(), MB_OK | MB_ICONWARNING);
  drawing(own);
  fifo_.drawing(own);
  return r;
}

bool GX_Krx_Stream::load_jxn(const char* path) {
  GX_Drawing* d = drawing();
  if (!d || !path) {
    last_result_ = gx_result::usage_error;
    return false;
  }
  d->fi_position() = Zy_Pt();
  d->set_filename(path);
  damaged_ = false;
  GX_Drawing read;
  last_result_ = read_file_into(read, path);
  if (last_result_ && !header_read_) return false;
  damaged_ = last_result_ != gx_result::ok;
  if (damaged_) report_losses(read);
  move_contents(read, *d);
  d->after_load_jxn();
  return true;
}

void GX_Krx_Stream::report_losses(GX_Drawing& kept) const {
  std::string text = damaged_file_text();
  const int entities = kept.object_list().count();
  const auto all = static_cast<long long>(read_size_);
  char detail[256];
  if (stopped_at_ >= 0 && read_size_ > 0 && stopped_at_ < read_size_) {
    const auto at = static_cast<long long>(stopped_at_);
    std::snprintf(detail, sizeof detail,
                  zy::ui_pick("\r\n已读入 %d 个图元;自第 %lld 字节起的 %lld 字节(共 %lld 字节)未能读入。",
                              "\r\n%d entities were read; from byte %lld on, %lld bytes (of "
                              "%lld) could not be read."),
                  entities, at, all - at, all);
  } else if (stopped_at_ >= 0 && read_size_ > 0) {
    // The read used up the file before its end record: the file was cut short there.
    std::snprintf(detail, sizeof detail,
                  zy::ui_pick("\r\n已读入 %d 个图元;文件在第 %lld 字节处中断,其后的内容缺失。",
                              "\r\n%d entities were read; the file breaks off after %lld "
                              "bytes: what should follow is missing."),
                  entities, all);
  } else {
    std::snprintf(detail, sizeof detail,
                  zy::ui_pick("\r\n已读入 %d 个图元;其后的内容未能读入。",
                              "\r\n%d entities were read; what follows could not be read."),
                  entities);
  }
  text += detail;
  MessageBoxA(nullptr, zy::utf8_to_cp936(text).c_str(), get_app_title(), MB_OK | MB_ICONERROR);
}

bool GX_Krx_Stream::insert_jxn(const char* path) {
  GX_Drawing* d = drawing();
  if (!d || !path) {
    last_result_ = gx_result::usage_error;
    return false;
  }
  d->fi_position() = Zy_Pt();
  GX_Drawing read;
  last_result_ = read_file_into(read, path);
  if (last_result_) {
    // Nothing of a damaged file is inserted, but the user hears why.
    if (header_read_) {
      const std::string text = zy::utf8_to_cp936(damaged_file_text());
      MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_OK | MB_ICONERROR);
    }
    return false;
  }
  read.after_load_jxn();

  for (GX_Object* b : members(read.block_list())) {
    const char* name = gx_table_name(b);
    if (!d->find_block(name ? name : "")) {
      read.block_list().remove(b);
      d->block_list().add_tail(b);
    }
  }
  for (GX_Object* l : members(read.layer_list())) {
    auto* layer = static_cast<GX_Layer*>(l);
    if (!d->find_layer(layer->name().ascii() ? layer->name().ascii() : "")) {
      read.layer_list().remove(l);
      d->layer_list().add_tail(l);
    }
  }
  // Entities still pointing at the read drawing's layers and line types are bound to the
  // drawing's own of the same name (adopted from the kernel resources when it lacks one);
  // the read drawing and whatever did not move go away below.
  for (GX_Object* p : members(read.object_list())) {
    read.object_list().remove(p);
    if (auto* e = dynamic_cast<GX_Drawable*>(p)) {
      GX_General& g = e->general();
      if (g.layer() && !d->layer_list().contains(static_cast<GX_Object*>(g.layer()))) {
        const char* name = g.layer()->name().ascii();
        g.layer(d->find_layer(name ? name : ""));
      }
      if (g.line_type() && !d->line_type_list().contains(static_cast<GX_Object*>(g.line_type()))) {
        const char* name = g.line_type()->name();
        g.line_type(name ? d->find_or_adopt_line_type(name) : nullptr);
      }
      e->system_id(0);
    }
    // Binds the entity, gives it a new system id and grows the extents.
    d->add_object(p);
  }
  rebind_drawing(d->block_list(), *d);
  return true;
}
