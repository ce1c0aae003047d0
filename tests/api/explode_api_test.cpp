// Text explode and hatches from TrueType outlines: one vertex list per stroke in the text's
// colour and order, texts without strokes refused, and the hatch's loops, colour and pattern.

#include "api_test_util.h"
#include "kernel/api/gx_explode_api.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_trace_text.h"
#include "kernel/text/gx_ttf_library.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_void_list.h"

namespace {

class Explode_Test : public Api_Test {
 protected:
  // The style is initialised first, then height and font are set on top of it. All of this, the
  // colour included, comes before add(), because the tests expect the picture to exist once the
  // text is filed.
  GX_Text* text(const char* s, GX_Font_Library* font = nullptr) {
    auto* t = new GX_Text(Zy_Pt(1, 2, 0), GX_String(s));
    t->init_text_style(&drawing(), "none");  // the default style: SHX stroke fonts
    t->text_style().height(10);
    if (font) t->text_style().font_lib(font);
    t->general().color(0x00AA11);
    return add(t);
  }
  // The create call answers 0 when it refuses; this helper is for handles that should lead to a
  // hatch, and gives null for any other object.
  GX_Hatch* hatch_of(long handle) {
    return dynamic_cast<GX_Hatch*>(gx_handles::lookup(GX_Handle(handle)));
  }
  GX_TTF_Library ttf{"DejaVuSans.ttf"};
};

TEST_F(Explode_Test, OneVertexListPerStroke) {
  GX_Text* t = text("AB");
  auto* node = dynamic_cast<Zy_Pt_Sets*>(t->draw_node());
  ASSERT_NE(node, nullptr);
  // With a single stroke, the comparison by index below could not tell a wrong order from a right
  // one.
  ASSERT_GT(node->set_count(), 1);
  const int before = drawing().object_list().count();
  Zy_Void_List out;
  ASSERT_TRUE(api_explode_text(t, 0, &drawing(), out));
  // The list holds the new entities in stroke order, so entry s can be compared with set s of the
  // text's own picture.
  ASSERT_EQ(out.size(), node->set_count());
  EXPECT_EQ(drawing().object_list().count(), before + node->set_count());
  for (int s = 0; s < node->set_count(); ++s) {
    auto* l = static_cast<GX_Lines*>(out.at(s));
    EXPECT_EQ(l->general().color(), 0x00AA11);
    EXPECT_EQ(l->drawing(), &drawing());
    ASSERT_EQ(l->count(), node->count(s));
    EXPECT_EQ(l->get_point(0, 0), node->set_points(s)[0]);
  }
  EXPECT_TRUE(drawing().object_list().contains(t));  // the text stays

  auto* gdi = new GX_Text(Zy_Pt(1, 2, 0), GX_String("AB"));
  gdi->init_text_style(&drawing(), "none");
  gdi->text_style().use_gdi(1);
  add(gdi);
  // Text drawn through GDI has no strokes of its own, so there is nothing to turn into vertex
  // lists and the explode is refused.
  ASSERT_EQ(gdi->draw_node(), nullptr);
  Zy_Void_List none;
  EXPECT_FALSE(api_explode_text(gdi, 0, &drawing(), none));
  EXPECT_FALSE(api_explode_text(nullptr, 0, &drawing(), none));
  EXPECT_FALSE(api_explode_text(t, 0, nullptr, none));
  EXPECT_TRUE(none.is_empty());
}

// Strokes of every piece that has them, in piece order, each piece in its own colour.
int stroke_count(const std::vector<std::unique_ptr<GX_Text>>& pieces) {
  int n = 0;
  // The cast also filters: a piece without a picture, or with one of another kind, gives null and
  // adds nothing.
  for (const auto& p : pieces)
    if (auto* s = dynamic_cast<const Zy_Pt_Sets*>(p->draw_node())) n += s->set_count();
  return n;
}

TEST_F(Explode_Test, ParagraphAndTracedTextPieces) {
  // In the compiled string this is a backslash and P, the paragraph mark of multi-line text. It
  // yields three pieces, so the result is measured by strokes and not by pieces.
  auto* m = new GX_Mtext(Zy_Pt(0, 0, 0), "ab\\Pcd");
  m->init_text_style(&drawing(), "none");
  m->general().color(0x33);
  add(m);
  ASSERT_EQ(m->text_list().size(), 3u);
  Zy_Void_List out;
  ASSERT_TRUE(api_explode_mtext(m, 0, &drawing(), out));
  // Needed next to the equality below, which would also hold if both sides were 0.
  EXPECT_GT(out.size(), 0);
  EXPECT_EQ(out.size(), stroke_count(m->text_list()));
  const auto* first = dynamic_cast<const Zy_Pt_Sets*>(m->text_list()[0]->draw_node());
  ASSERT_NE(first, nullptr);
  auto* l0 = static_cast<GX_Lines*>(out.at(0));
  EXPECT_EQ(l0->get_point(0, 0), first->set_points(0)[0]);
  EXPECT_EQ(l0->general().color(), m->text_list()[0]->general().color());

  auto* t = new GX_Trace_Text();
  t->str("xy");
  t->height(2);
  const Zy_Pt path[] = {{0, 0, 0}, {20, 0, 0}};
  // The path is 20 long, ample for two characters of height 2, and the text splits into one piece
  // per character.
  t->pt_set(Zy_Pt_Set(path, 2));
  add(t);
  ASSERT_EQ(t->text_list().size(), 2u);
  Zy_Void_List traced;
  ASSERT_TRUE(api_explode_tracetext(t, 0, &drawing(), traced));
  EXPECT_GT(traced.size(), 0);
  EXPECT_EQ(traced.size(), stroke_count(t->text_list()));

  EXPECT_FALSE(api_explode_mtext(nullptr, 0, &drawing(), out));
  EXPECT_FALSE(api_explode_tracetext(t, 0, nullptr, out));
}

TEST_F(Explode_Test, HatchFromTrueTypeOutlines) {
  // Differs from the text's 0x00AA11, so the check further down shows that the hatch takes its
  // colour from the settings and not from the text.
  op.settings().set_long_val(1, 0x0000FF);
  GX_Text* shx = text("O");
  // An SHX font gives strokes, not closed outlines, so no hatch can be made even though the text
  // has a picture.
  EXPECT_EQ(api_create_hatch_by_text(shx, "SOLID", 0.5, 2), 0);
  EXPECT_EQ(api_create_hatch_by_text(nullptr, "SOLID", 0.5, 2), 0);

  GX_Text* t = text("O", &ttf);
  ASSERT_NE(dynamic_cast<Zy_Pt_Sets*>(t->draw_node()), nullptr);
  GX_Hatch* solid = hatch_of(api_create_hatch_by_text(t, "_solid", 0.5, 2));
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(drawing().object_list().contains(solid));
  EXPECT_EQ(solid->get_hatchtype()->name(), "_solid");
  // The call passed 0.5 and 2, but a solid fill has no use for them and comes back with angle 0
  // and scale 1.
  EXPECT_EQ(solid->get_hatchtype()->angle(), 0.0);
  EXPECT_EQ(solid->get_hatchtype()->scale(), 1.0);
  EXPECT_EQ(solid->general().color(), 0x0000FF);
  EXPECT_EQ(solid->loop_list().size(), 2);  // the O's outer and inner contour
  for (Zy_Void_Node* n = solid->loop_list().head(); n; n = n->next())
    EXPECT_TRUE(static_cast<Zy_Loop*>(n->data())->closed());

  // A pattern given as line definitions is split at the semicolon into two entries and named
  // "LINES". Here, unlike for the solid fill, the angle 0.5 and scale 2 are kept.
  GX_Hatch* lines = hatch_of(api_create_hatch_by_text(t, "45,0,0,0,1;135,0,0,0,1", 0.5, 2));
  ASSERT_NE(lines, nullptr);
  const GX_Hatch_Type* type = lines->get_hatchtype();
  EXPECT_EQ(type->name(), "LINES");
  EXPECT_EQ(type->string_list(), (std::vector<std::string>{"45,0,0,0,1", "135,0,0,0,1"}));
  EXPECT_EQ(type->angle(), 0.5);
  EXPECT_EQ(type->scale(), 2.0);

  // Contours of fewer than three points make no loop; none at all, no hatch.
  const Zy_Pt pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  // Cuts the six points into a contour of two, which is dropped, and a square of four, which
  // becomes the single loop.
  const int two_four[] = {2, 4};
  auto node = std::make_unique<GX_Draw_Lines_Sets>(0, t);
  node->init(2, two_four, pts);
  // Replaces the picture of the text, which works because the hatch is made from the current draw
  // node and not from the letters.
  t->draw_node(std::move(node));
  GX_Hatch* one = hatch_of(api_create_hatch_by_text(t, "SOLID", 0, 1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->loop_list().size(), 1);
  auto short_only = std::make_unique<GX_Draw_Lines_Sets>(0, t);
  // The set count of 1 makes it read just the first entry, the contour of two points, so no loop
  // is left.
  short_only->init(1, two_four, pts);
  t->draw_node(std::move(short_only));
  EXPECT_EQ(api_create_hatch_by_text(t, "SOLID", 0, 1), 0);

  gx_set_active_operation(nullptr);
  // Brings back the real outline of the O. Otherwise the two-point contour would still be in
  // place, and the refusal would not show that the missing active operation is the cause.
  t->build_draw();
  EXPECT_EQ(api_create_hatch_by_text(t, "SOLID", 0, 1), 0);
}

}  // namespace
