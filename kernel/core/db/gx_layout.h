#pragma once

// GX_Layout: a named paper space with its own entity list. Ownership: the drawing's layout
// list owns the layout; the layout owns the entities of its list and deletes them with
// itself (nothing else would, and they must not outlive their drawing).

#include <string>
#include <vector>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Layer;

// A window of a paper layout onto model space: where it sits on the paper, and the view it
// shows there. Kept as read from a drawing file; the kernel's own file does not store it.
struct GX_Layout_Viewport {
  Zy_Pt centre;                  // on paper
  double width = 0, height = 0;  // on paper
  // The view's own display coordinates: model space about `target`, turned by `twist`
  // (radians); `view_centre` is given in them.
  Zy_Pt target;
  Zy_Pt view_centre;
  double view_height = 0;        // the model-space height shown across the viewport's height
  double twist = 0;
  std::vector<const GX_Layer*> frozen_layers;  // frozen in this viewport only
};

// A paper layout's page setup as read from a drawing file, kept so that a save writes it
// back: device, paper and plot-style names (CP936), the paper's size, margins (left,
// bottom, right, top) and origin in the units the file gives (`units` 0 inches, 1
// millimetres), the plot area, scale, rotation (0 to 3 quarter turns) and the file's plot
// flags (centring among them). The kernel's own file does not store it.
struct GX_Page_Setup {
  bool kept = false;  // false: the layout has only a default sheet
  std::string name, device, paper, view, style_sheet;
  int flags = 688, units = 1, rotation = 0, plot_type = 5, scale_type = 16;
  double margins[4] = {}, window[4] = {};
  double paper_width = 0, paper_height = 0, scale_paper = 1, scale_drawing = 1, scale = 1;
  Zy_Pt origin, image_origin;
  int shade_mode = 0, shade_resolution = 2, shade_dpi = 300;
};

class ZYKERN_API GX_Layout : public GX_Attribute {
 public:
  GX_Layout() = default;
  explicit GX_Layout(const GX_String& name) : name_(name) {}
  ~GX_Layout() override;
  GX_Layout(const GX_Layout&) = delete;
  GX_Layout& operator=(const GX_Layout&) = delete;

  GX_ID object_id() const override { return gx_id::id_layout; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;

  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  GX_Object_List& object_list() { return objects_; }
  std::vector<GX_Layout_Viewport>& viewports() { return viewports_; }
  const std::vector<GX_Layout_Viewport>& viewports() const { return viewports_; }
  // The layout the drawing file had current (its prints show it); model space when no
  // layout is.
  bool is_current() const { return current_; }
  void is_current(bool on) { current_ = on; }
  GX_Page_Setup& page_setup() { return page_; }
  const GX_Page_Setup& page_setup() const { return page_; }

 private:
  GX_String name_;
  GX_Object_List objects_;
  std::vector<GX_Layout_Viewport> viewports_;
  GX_Page_Setup page_;
  bool current_ = false;
};
