#pragma once

// The inline formatting codes of paragraph text (the DWG multi-line text codes): the string is
// read once from left to right and cut into pieces (runs of ordinary characters, runs of
// blanks, single double-byte characters, paragraph breaks and the two parts of stacked
// fractions), each with the format in force where it starts. The parser knows nothing of
// entities; GX_Mtext turns each piece into a single-line text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

// The font name that means "the paragraph's own style".
ZYKERN_API extern const char* const g_mtext_own_style;

// A format's font name, shared by every copy: each piece carries the format in force where it
// starts, and a paragraph of many pieces must not copy the name for each.
class ZYKERN_API GX_Mtext_Font_Name {
 public:
  // The paragraph's own style.
  GX_Mtext_Font_Name();
  explicit GX_Mtext_Font_Name(std::string name);
  const std::string& str() const { return *name_; }
  const char* c_str() const { return name_->c_str(); }
  bool empty() const { return name_->empty(); }
  friend bool operator==(const GX_Mtext_Font_Name& a, const GX_Mtext_Font_Name& b) {
    return a.name_ == b.name_ || *a.name_ == *b.name_;
  }
  friend bool operator==(const GX_Mtext_Font_Name& a, std::string_view b) { return *a.name_ == b; }

 private:
  std::shared_ptr<const std::string> name_;
};

// What a piece is drawn with. Every "}" returns to the start format (bar the TrueType flag):
// the codes keep no stack of formats.
struct GX_Mtext_Format {
  GX_Mtext_Font_Name font;  // a shape font file, or a TrueType face when ttf
  std::string big_font;     // the second of a shape font pair, when one is named
  bool ttf = false;
  double height = 2.5;
  double width = 1.0;
  COLORREF colour = 0;
  bool underline = false;
  bool overline = false;
};

// Kinds of piece: ordinary, and the lower and upper part of a stacked fraction.
enum GX_Mtext_Piece_Kind : int32_t { mtext_plain = 0, mtext_lower = 1, mtext_upper = 2 };

struct GX_Mtext_Piece_Spec {
  std::string text;  // "\n" marks a paragraph break
  GX_Mtext_Format format;
  int32_t kind = mtext_plain;
};

// Parses `s` (CP936, zero-terminated; null or empty gives nothing) from the start format
// into `pieces` and the plain text (the ordinary pieces without codes, breaks and fractions
// left out). Both outputs are replaced.
ZYKERN_API void gx_mtext_parse(const char* s, const GX_Mtext_Format& start,
                               std::vector<GX_Mtext_Piece_Spec>& pieces, std::string& plain);

// As gx_mtext_parse without the plain text, which a build does not read.
ZYKERN_API void gx_mtext_parse_pieces(const char* s, const GX_Mtext_Format& start,
                                      std::vector<GX_Mtext_Piece_Spec>& pieces);

// Whether `s` is printable ASCII and paragraph breaks ("\P") alone, as most drawings'
// paragraphs are: its pieces are then its words, blank runs and breaks, all in the start
// format, and its plain text is its words and blanks.
ZYKERN_API bool gx_mtext_plain(std::string_view s);

// Colour `index` (0 to 255) of the paragraph palette, as COLORREF; false for any other index,
// which leaves `out` alone.
ZYKERN_API bool gx_mtext_palette(int64_t index, COLORREF& out);

// The font file the built-in table gives a TrueType face (compared ignoring ASCII case), or
// null when the table lacks it.
ZYKERN_API const char* gx_mtext_face_file(const char* face);
