// Feeds arbitrary strings to the paragraph formatting-code parser (paragraph strings come from
// drawings) and lays the pieces out with metrics drawn from the input, wrapping on: both must
// end, stay inside the string and place each piece at most once.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/text/gx_mtext_codes.h"
#include "kernel/text/gx_mtext_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);  // stops at an inner zero
  GX_Mtext_Format start;
  std::vector<GX_Mtext_Piece_Spec> pieces;
  std::string plain;
  gx_mtext_parse(s.c_str(), start, pieces, plain);
  if (plain.size() > s.size()) std::abort();

  std::vector<GX_Mtext_Line_Piece> m;
  for (size_t i = 0; i < pieces.size(); ++i) {
    GX_Mtext_Line_Piece p;
    p.kind = pieces[i].kind;
    p.is_break = pieces[i].text.rfind('\n', 0) == 0;
    p.is_blank = pieces[i].text.rfind(' ', 0) == 0;
    p.height = pieces[i].format.height;
    p.advance = double(pieces[i].text.size()) * pieces[i].format.width;
    p.width = p.advance * 0.9;
    m.push_back(p);
  }
  GX_Mtext_Line_Params prm;
  prm.box_width = 1;
  prm.ref_width = size > 0 ? double(data[0] % 16) : 0.0;
  prm.attach = size > 1 ? data[1] % 10 : 1;
  std::vector<int> placed(m.size(), 0);
  gx_mtext_layout(
      m, prm, [&](size_t i, const Zy_Pt&, int32_t) { ++placed.at(i); }, [](size_t) { return 0.0; });
  for (int n : placed)
    if (n > 1) std::abort();
  return 0;
}
