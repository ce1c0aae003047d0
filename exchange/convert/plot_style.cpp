/*
 * Copies the colours and line widths of a plot style table into the kernel's print_color and
 * print_width, entry by entry inside one guarded call, so an error midway keeps the entries
 * already written.
 */
#include "exchange/convert/plot_style.h"

#include <cmath>
#include <vector>

#include "exchange/frame/call_frame.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/plotstyle/od_plotstyle.h"
#include "kernel/core/krx/gx_color.h"
#include "platform/codec.h"

namespace zydwg {

bool get_plot_style(const char* path) {
  if (!path) return false;
  const OdString name = zy::cp936_to_utf16(path);
  // Leaving the lambda early for an inaccessible file raises no error, so the outcome alone cannot
  // tell that nothing was loaded.
  bool filled = false;
  FrameOptions options;
  options.crypto = false;
  const Outcome outcome = run_export(options, ErrorReport::Silent, [&](KitCallFrame& frame) {
    DrawingHostServices& host = frame.services();
    if (!host.accessFile(name, Oda::kFileRead)) return;
    OdStreamBufPtr stream = host.createFile(name, Oda::kFileRead, Oda::kShareDenyNo,
                                            Oda::kOpenExisting);
    OdRxModulePtr module = OdRxDynamicLinker::loadModule("PlotStyleServices", false);
    // A raw pointer into the module, which must therefore stay in scope while services is used.
    auto* services = dynamic_cast<OdPsPlotStyleServices*>(module.get());
    if (!services) odThrow(eNotApplicable);
    OdPsPlotStyleTablePtr table = services->loadPlotStyleTable(stream.get());

    // Element 0 stands for the object's own width.
    std::vector<double> weights{-1.0};
    // Table lineweight k lands at weights[k + 1].
    for (uint32_t k = 0; k < table->lineweightSize(); ++k)
      weights.push_back(table->getLineweightAt(k));
    // Styles 0 to 254 fill entries 1 to 255; entry 0 is untouched and further styles are ignored.
    for (uint32_t i = 0; i + 1 < 256 && i < table->plotStyleSize(); ++i) {
      OdPsPlotStyleData data;
      table->getPlotStyleDataAt(i, data);
      const uint32_t c = data.color();
      // Swaps the lowest and third bytes, so 0x112233 becomes 0x332211; without policy bit 4 the
      // entry takes its acad_color.
      print_color[i + 1] = (data.colorPolicy() & 4)
                               ? ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16)
                               : acad_color[i + 1];
      const double lw = data.lineweight();
      // An index outside the list means the object's own width.
      double width = -1.0;
      // Checked before the cast, since a negative double has no valid size_t value.
      if (lw >= 0 && lw < double(weights.size())) {
        const double mm = weights[size_t(lw)];
        // Hundredths, truncated; the nudge keeps 0.29 mm from becoming 28.
        if (int(mm) != -1) width = std::trunc(mm * 100 + 1e-6);
      }
      print_width[i + 1] = width;
    }
    filled = true;
  });
  return outcome == Outcome::Done && filled;
}

}  // namespace zydwg
