#pragma once

// GX_Named_View: a rectangular window on the paper through which model space is shown at a
// scale. It lives in a drawing's named-view or viewport list, which owns it; it borrows the
// object list it points to.

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

class ZYKERN_API GX_Named_View : public GX_Drawable {
 public:
  // Pick kinds: on the view, and its centre.
  static constexpr int kPickView = 3083;
  static constexpr int kPickCentre = 1016;

  GX_Named_View();
  ~GX_Named_View() override;

  GX_ID object_id() const override { return gx_id::id_named_view; }
  GX_Type object_type() const override { return gx_id::type_record; }
  // Views are not kept in files: these succeed without touching the stream.
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  static GX_Result default_process(GX_Named_View*, GX_File_IO&) { return gx_result::ok; }
  // A null target gets a new view with every member copied.
  bool copy_to(GX_Object*& target) override;

  // The centre (kinds snap_inside_frame and snap_centre), the right-bottom corner
  // (snap_inside_frame), or the inside.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  // The entity rectangle becomes the paper rectangle.
  void build_draw() override;
  // Draws the model-space entities of the active drawing through model_to_paper() and
  // `view`, clipped to the paper rectangle as the active view shows it (`view` when no
  // operation shows one), each with a pen and brush of its colour, then the paper's edges:
  // on `dc` with its selected pen, or, when `dc` is null, on the surface in its current
  // colour. Any clip the caller set stays in force and comes back afterwards; named views
  // among the entities are passed over.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Moves the paper centre (undo backup first); mode 1 moves the entity rectangle too.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // The transform that brings the view direction into plan. A view whose directions were
  // never set (zero vectors) is a plan view: identity.
  Zy_Tran rotate_tran() const;
  // Model space to paper: model centre to origin, scale, origin to paper centre.
  Zy_Tran model_to_paper() const;

  const Zy_Pt& lt() const { return lt_; }
  void lt(const Zy_Pt& p) { lt_ = p; }
  const Zy_Pt& rb() const { return rb_; }
  void rb(const Zy_Pt& p) { rb_ = p; }
  GX_String& name() { return name_; }
  GX_Object_List* obj_list() const { return obj_list_; }
  void obj_list(GX_Object_List* l) { obj_list_ = l; }
  const Zy_Pt& paper_center() const { return paper_center_; }
  void paper_center(const Zy_Pt& p) { paper_center_ = p; }
  const Zy_Pt& mode_center() const { return model_center_; }
  void mode_center(const Zy_Pt& p) { model_center_ = p; }
  const Zy_Pt& view_target() const { return target_; }
  void view_target(const Zy_Pt& p) { target_ = p; }
  double paper_width() const { return paper_width_; }
  void paper_width(double w) { paper_width_ = w; }
  double paper_height() const { return paper_height_; }
  void paper_height(double h) { paper_height_ = h; }
  double scale() const { return scale_; }
  void scale(double s) { scale_ = s; }
  bool is_display() const { return display_; }
  void is_display(bool v) { display_ = v; }
  bool is_locked() const { return locked_; }
  void is_locked(bool v) { locked_ = v; }
  double twist_angle() const { return twist_; }
  void twist_angle(double a) { twist_ = a; }
  const Zy_Vec& z_direction() const { return z_dir_; }
  void z_direction(const Zy_Vec& v) { z_dir_ = v; }
  const Zy_Vec& y_direction() const { return y_dir_; }
  void y_direction(const Zy_Vec& v) { y_dir_ = v; }
  const Zy_Vec& x_direction() const { return x_dir_; }
  void x_direction(const Zy_Vec& v) { x_dir_ = v; }

 private:
  Zy_Pt lt_, rb_;
  GX_String name_;
  GX_Object_List* obj_list_ = nullptr;
  Zy_Pt paper_center_, model_center_, target_;
  double paper_width_ = 0.0;
  double paper_height_ = 0.0;
  double scale_ = 1.0;
  bool display_ = true;
  bool locked_ = false;
  double twist_ = 0.0;
  Zy_Vec z_dir_, y_dir_, x_dir_;
};
