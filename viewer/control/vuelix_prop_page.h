#pragma once

// CVuelixPropPage: the control's property page. It has no properties: a caption and a line
// of text, and an empty dispatch interface.

#include <string>

#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "viewer/vuelix_export.h"

class VUELIX_API CVuelixPropPage : public zy::com::Object {
 public:
  CVuelixPropPage();
  ~CVuelixPropPage() override;
  CVuelixPropPage(const CVuelixPropPage&) = delete;
  CVuelixPropPage& operator=(const CVuelixPropPage&) = delete;

  zy::com::Dispatch& dispatch() override { return dispatch_; }
  // The page's caption (string 200) and its text, CP936.
  std::string caption() const;
  std::string text() const;

 private:
  zy::com::TableDispatch<CVuelixPropPage> dispatch_;
};
