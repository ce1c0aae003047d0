#pragma once

// CVuelixDocument: the document of the control's document/frame/view triple. It holds no
// drawing (the view's operation does); it keeps the modified flag and is the process's
// container document while it lives, so code that needs one finds it through
// container_document(). The control makes one when its view arrives and drops it when the
// view goes.

#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API CVuelixDocument {
 public:
  CVuelixDocument();
  ~CVuelixDocument();
  CVuelixDocument(const CVuelixDocument&) = delete;
  CVuelixDocument& operator=(const CVuelixDocument&) = delete;

  // A new, empty document: clears the modified flag.
  bool OnNewDocument();
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

 private:
  bool modified_ = false;
  CVuelixDocument* previous_ = nullptr;
};

// The newest live document of the process (null when none lives).
VUELIX_API CVuelixDocument* container_document();

}  // namespace vuelix
