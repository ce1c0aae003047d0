#include "kernel/core/gx_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "tests/kernel-core/core_test_util.h"

// The objects a file read makes in its drawing's arena must stay usable wherever they go:
// these run under the address sanitizer, which reports a chunk given back too early as a use
// after free and one never given back as a leak.

namespace {

// An entity whose constructor arguments make another object first.
class Holder : public Test_Entity {
 public:
  explicit Holder(Test_Entity* made) : inner(made) {}
  ~Holder() override { delete inner; }
  Test_Entity* inner;
};

class Throws : public Test_Entity {
 public:
  Throws() { throw std::runtime_error("refused"); }
};

// Enough entities to fill several chunks.
constexpr int kMany = 3000;

TEST(DrawingArena, ObjectsComeFromTheScopeAndLiveWhileHeld) {
  auto d = std::make_unique<GX_Drawing>();
  std::unique_ptr<Test_Entity> held;
  Holder* nested = nullptr;
  Test_Entity* other_thread = nullptr;
  {
    const GX_Arena_Scope scope(&d->arena(kMany * 200));
    for (int i = 0; i < kMany; ++i) d->object_list().add_tail(new Test_Entity);
    held.reset(new Test_Entity);
    nested = new Holder(new Test_Entity);
    d->object_list().add_tail(nested);
    std::thread([&] { other_thread = new Test_Entity; }).join();
    Test_Entity on_stack;
    EXPECT_FALSE(on_stack.in_arena());
    EXPECT_THROW((void)new Throws, std::runtime_error);
  }
  EXPECT_GT(d->arena(0).reserved(), kMany * sizeof(Test_Entity));
  // A heap-made entity added after the read.
  auto* later = new Test_Entity;
  d->object_list().add_tail(later);

  int in_arena = 0;
  for (GX_Object* p = d->object_list().get_head(); p; p = p->next()) in_arena += p->in_arena();
  EXPECT_EQ(in_arena, kMany + 1);
  EXPECT_TRUE(held->in_arena());
  EXPECT_TRUE(nested->inner->in_arena());
  EXPECT_FALSE(later->in_arena());
  EXPECT_FALSE(other_thread->in_arena());
  // One at a time, then the drawing and its arena; the one held outside still works.
  d->object_list().kill_object(d->object_list().get_head());
  d->object_list().kill_object(later);
  d.reset();
  held->pt = Zy_Pt(1, 2);
  EXPECT_EQ(held->get_point(-1, 0).x, 1);
  delete other_thread;
  EXPECT_THROW((void)new Throws, std::runtime_error);  // on the heap now
}

class DrawingArenaUndo : public Recording_Test {};

// An erased entity the undo log keeps, and a copy into another drawing, outlive the drawing
// they were read into.
TEST_F(DrawingArenaUndo, ErasedAndCopiedEntitiesOutliveTheDrawing) {
  auto d = std::make_unique<GX_Drawing>();
  GX_Drawing other;
  Test_Entity* e = nullptr;
  {
    const GX_Arena_Scope scope(&d->arena(0));
    for (int i = 0; i < kMany; ++i) {
      auto* made = new Test_Entity;
      made->pt = Zy_Pt(i, 0);
      d->object_list().add_tail(made);
      e = made;
    }
  }
  GX_Object* copy = nullptr;
  ASSERT_TRUE(e->copy_to(copy));
  other.object_list().add_tail(copy);
  EXPECT_FALSE(copy->in_arena());

  new_command("erase");
  e->lose(d->object_list());
  undo();
  EXPECT_TRUE(d->object_list().contains(e));
  redo();
  EXPECT_FALSE(d->object_list().contains(e));
  d.reset();
  // The step still holds e: it is read and destroyed with the log, after the drawing.
  EXPECT_EQ(e->get_point(-1, 0).x, kMany - 1);
  EXPECT_EQ(static_cast<Test_Entity*>(copy)->pt.x, kMany - 1);
}

}  // namespace
