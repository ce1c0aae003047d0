#pragma once

// Drawing format versions in the kit's numbering, and the save types.

#include <string_view>

namespace OdDb {

enum DwgVersion : int {
  kDHL_MC0_0 = 0,  // unknown
  vAC09 = 9,    // AC1002
  vAC10 = 10,   // AC1003
  vAC12 = 11,   // AC1004
  vAC13_R9 = 13,  // AC1006
  vAC16 = 16,   // AC1009, R11/R12
  vAC19 = 19,   // AC1012, R13
  vAC20 = 20,   // AC1013, R14 beta
  vAC21 = 21,   // AC1014, R14
  vAC22 = 22,   // AC1500, 2000 beta
  vAC23 = 23,   // AC1015, 2000
  vAC24 = 24,   // AC1018, 2004 beta
  vAC25 = 25,   // AC1018, 2004
  vAC26 = 26,   // AC701a
  vAC27 = 27,   // AC1021, 2007
  vAC29 = 29,   // AC1024, 2010
  vAC31 = 31,   // AC1027, 2013
  vAC33 = 33,   // AC1032, 2018
  kDHL_CURRENT = vAC27,
};

enum SaveType : int { kDwg = 0, kDxf = 1, kDxb = 2 };

// The kit version of a file's version tag ("AC1015" gives 23); 0 when the tag is unknown.
// AC1018 maps to the release version 25.
inline int versionFromTag(std::string_view tag) {
  struct Entry { const char* tag; int code; };
  static constexpr Entry kTable[] = {
      {"AC1002", vAC09}, {"AC1003", vAC10}, {"AC1004", vAC12}, {"AC1006", vAC13_R9},
      {"AC1009", vAC16}, {"AC1012", vAC19}, {"AC1013", vAC20}, {"AC1014", vAC21},
      {"AC1500", vAC22}, {"AC1015", vAC23}, {"AC1018", vAC25}, {"AC701a", vAC26},
      {"AC1021", vAC27}, {"AC1024", vAC29}, {"AC1027", vAC31}, {"AC1032", vAC33}};
  for (const Entry& e : kTable)
    if (tag == e.tag) return e.code;
  return 0;
}

// The tag written for a kit version; null for codes the kit does not write.
inline const char* tagFromVersion(int v) {
  switch (v) {
    case vAC09: return "AC1002";
    case vAC10: return "AC1003";
    case vAC12: return "AC1004";
    case vAC13_R9: return "AC1006";
    case vAC16: return "AC1009";
    case vAC19: return "AC1012";
    case vAC20: return "AC1013";
    case vAC21: return "AC1014";
    case vAC22: return "AC1500";
    case vAC23: return "AC1015";
    case vAC24:
    case vAC25: return "AC1018";
    case vAC26: return "AC701a";
    case vAC27: return "AC1021";
    case vAC29: return "AC1024";
    case vAC31: return "AC1027";
    case vAC33: return "AC1032";
    default: return nullptr;
  }
}

}  // namespace OdDb
