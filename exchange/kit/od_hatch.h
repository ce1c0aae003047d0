#pragma once

// Hatch patterns by name: predefined ones from the support pattern files ("acad.pat",
// "acadiso.pat", found through the host's search path) and custom ones the host appends.
//
// Ownership: the manager belongs to the host services that created it and borrows them.

#include <map>
#include <string_view>
#include <vector>

#include "exchange/kit/od_hatch_pattern.h"
#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_string.h"

class OdDbHostAppServices;

class OdHatchPatternManager : public OdRxObject {
 public:
  explicit OdHatchPatternManager(OdDbHostAppServices* host) : host_(host) {}
  // Adds or replaces a pattern under `name` (names compare without case).
  void appendPattern(OdHatchPatternKinds::HatchPatternType type, const OdString& name,
                     const OdHatchPattern& pattern);
  // eOk with the pattern, or eKeyNotFound. Predefined patterns come from "acadiso.pat" for
  // metric drawings and "acad.pat" otherwise, loaded on first use.
  int retrievePattern(OdHatchPatternKinds::HatchPatternType type, const OdString& name,
                      OdHatchPattern& pattern, int measurement = 0);
  // Parses pattern-file text ("*NAME,description" then "angle,x,y,dx,dy[,dash...]" lines)
  // into `out` by upper-case name. Malformed lines are skipped; counts are capped.
  static void parsePatternFile(std::string_view text, std::map<OdString, OdHatchPattern>& out);

 private:
  OdDbHostAppServices* host_;
  std::map<OdString, OdHatchPattern> custom_;
  std::map<OdString, OdHatchPattern> predefined_[2];
  bool loaded_[2] = {false, false};
};
