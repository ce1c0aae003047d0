#pragma once

// Two small tools: measuring (click points; each move shows the closed outline through them
// and the pointer with its area, without sign, its perimeter, closing edge included, and the
// snapped coordinates) and the rectangle
// pick of the print settings (two corners become the print area; the dialog is reopened by
// the host from a queued call, never from inside the mouse message).

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/display/gx_mouse_tool.h"
#include "viewer/tools/tool_host.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API CMeasureTool : public GX_Mouse_Tool {
 public:
  static constexpr int32_t kId = cmd::tool_measure;

  // The numbers, and the three lines shown beside the pointer (CP936, as the kernel draws
  // them): the coordinates, then the area and the perimeter with their labels.
  struct Readout {
    std::string coords, area, perimeter;
    std::string lines[3];
  };

  CMeasureTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host);
  ~CMeasureTool() override;

  int process_keyboard_event(int, unsigned, unsigned, unsigned) override { return 0; }
  void lbuttondown(int flags) override;
  void rbuttondown(int flags) override;
  void mousemove(int flags) override;

  // The three texts of the last measuring step (empty before the first).
  const Readout& readout() const { return readout_; }

 private:
  Tool_Host host_;
  Readout readout_;
};

// The picked print area as the four texts of the print settings, "%.2f" each.
struct Print_Area_Texts {
  std::string left, top, right, bottom;
};

class VUELIX_API CRectPickTool : public GX_Mouse_Tool {
 public:
  // Receives the area and reopens the print settings; the host queues it so the dialog
  // never runs inside this tool's mouse message.
  using Picked = std::function<void(const Print_Area_Texts&)>;

  CRectPickTool(int32_t id, const GX_String& title, GX_Operation* op, Picked picked);

  int process_keyboard_event(int, unsigned, unsigned, unsigned) override { return 0; }
  void lbuttondown(int flags) override;
  void rbuttondown(int flags) override;
  void mousemove(int flags) override;

  static Print_Area_Texts area_texts(const Zy_Pt& a, const Zy_Pt& b);

 private:
  Picked picked_;
};

}  // namespace vuelix
