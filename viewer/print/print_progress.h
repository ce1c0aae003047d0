#pragma once

// The progress window of a print run: the application printing on which printer and where
// to (its port, or the file it writes), the page being sent, the time left and a cancel
// button that stops the run after the current page. The main windows stay usable through
// the events the run turns between pages.
//
// Ownership: borrows the job; made and destroyed by the job's run.

#include <QDialog>

#include <cstdint>
#include <string>

#include "viewer/vuelix_export.h"

class QLabel;
class QProgressBar;

namespace vuelix {

class CPrintJobBase;

class VUELIX_API Print_Progress : public QDialog {
 public:
  // `printer`: the printer's name, "PDF:<file>" for a file, empty for the default printer.
  Print_Progress(CPrintJobBase& job, const std::string& printer, int64_t count);
  // Before page k (0-based) of the run, `elapsed_ms` after its start.
  void page(int64_t k, int64_t elapsed_ms);
  QString percent_text() const;
  QString page_text() const;
  // The line naming the application, the printer and the port or file.
  QString printing_text() const;

 private:
  int64_t count_;
  QProgressBar* bar_;
  QLabel* percent_;
  QLabel* printing_line_;
  QLabel* page_line_;
};

}  // namespace vuelix
