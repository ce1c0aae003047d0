#pragma once

// GX_Geom: the base of the entities whose display is one polyline computed from their
// geometry (points, lines, circles, arcs, ellipses, solids, faces and the later curve kinds).
// It keeps that polyline (the display point set, in drawing units, rebuilt by build_draw)
// and the four operations relating a curve parameter to points. It paints the display point
// set itself when no draw node does.
//
// Ownership: owns its display point set; everything else is the drawable's.

#include "kernel/core/gx_drawable.h"
#include "zybase/zy_pt_set.h"

class Zy_Pt_List;

class ZYKERN_API GX_Geom : public GX_Drawable {
 public:
  ~GX_Geom() override;

  GX_Type object_type() const override { return gx_id::type_geometry; }
  // The read step shared by the entity kinds: the entity joins the stream's drawing.
  GX_Result process(GX_File_IO& io) override;
  // Copies the drawable part into an existing target; false (no copy) for a null one.
  bool copy_to(GX_Object*& target) override;
  // The fill when there is one, else the draw node, else the display points as a polyline
  // with the selected pen (a line width makes a wide pen on a surface).
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Mode 1 also maps the display points, so the display follows without a rebuild (points
  // shown in place moved with the entity already).
  void translate(const Zy_Tran& t, int16_t mode) override;
  // The first and last display points coincide (false when there are none).
  bool is_closed() override;

  // The curve parameter of p, the point at a parameter, the display points between two
  // parameters, and a new entity holding the piece between two parameters.
  virtual double get_param(const Zy_Pt& p);
  virtual Zy_Pt get_point_by_param(double t);
  virtual bool get_ptlist_by_params(double t0, double t1, Zy_Pt_List& out);
  virtual bool build_by_param(GX_Geom*& out, double t0, double t1);

  const Zy_Pt* display_points(int& bytes) const override {
    bytes = segments_.count() * int(sizeof(Zy_Pt));
    return segments_.points();
  }

  Zy_Pt_Set& edge() { return segments_; }
  Zy_Pt_Set& segment_set() { return segments_; }
  const Zy_Pt_Set& segment_set() const { return segments_; }

 protected:
  GX_Geom();
  // Display points := pts[0..n), bounds from them, then the line-typed draw node.
  void set_display(const Zy_Pt* pts, int n);
  // The same over points the entity itself keeps (they must outlive it and sit in one
  // array): shown in place, not copied, so they follow every change of the entity.
  void show_own_points(Zy_Pt* pts, int n);
  // Draws the display points (or pts) on dc or the surface's polyline, keeping screen_rect.
  void paint_points(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view);
  void paint_points(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Pt* pts, int n);
  // Draws pts[0..n) in place of the display points for this frame only, as draw would draw
  // them: filled, dashed by the line type or with the line-weight pen. The entity is left
  // as it is, so frames may draw it from several threads.
  void draw_in_place_of_display(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const Zy_Pt* pts, int n);

 private:
  void draw_points(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const Zy_Pt* pts, int n,
                   GX_Draw_Node* node);

  Zy_Pt_Set segments_;
};

// Segment counts of flattened curves: computed in double and clamped before conversion, so
// huge radii or tiny segment lengths never overflow or allocate without bound.
namespace gx_curve {
inline constexpr int kMaxSegments = 65535;
// n clamped into [lo, kMaxSegments]; NaN gives lo.
int clamp_count(double n, int lo);
// Most chords an arc is drawn with for a frame, however large it is on screen.
inline constexpr int kMaxViewChords = 4096;
// Largest distance, in pixels, a drawn chord may lie from its arc.
inline constexpr double kChordPixels = 0.5;
// The chords an arc of `radius_px` pixels sweeping `sweep` radians needs so that none lies
// more than kChordPixels from the arc (at most kMaxViewChords); 0 when `held` chords do.
ZYKERN_API int view_chords(double radius_px, double sweep, int held);
}  // namespace gx_curve
