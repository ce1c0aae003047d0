/*
 * Checks the undo log: which edits become steps of the current command, what undo and redo do with
 * them, and who owns the objects meanwhile. Most tests run on a fixture with an open command and
 * recording on, and edits made through entities and lists reach the log through the active
 * context. Recording is paused while a test sets up its objects, so that only the step under test
 * is replayed. Hooks stand in for work on groups, inserts and rotations; they are shared by all
 * tests and are put back to null afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_undo_redo.h"
#include "platform/codec.h"
#include "tests/kernel-core/core_test_util.h"
#include "zybase/zy_void_list.h"

namespace {

using Undo = Recording_Test;

TEST_F(Undo, CreationIsUndoneFromTheListThatReallyHeldIt) {
  GX_Object_List model, block;
  auto* e = new Test_Entity;  // recorded as created
  // The creation was recorded by the constructor, before the object was in any list, so the step
  // can learn only later where the object belongs.
  block.add_tail(e);
  undo();
  EXPECT_TRUE(block.is_empty());
  EXPECT_TRUE(model.is_empty());
  redo();
  EXPECT_EQ(block.get_tail(), e);  // back in the block, not in model space
  EXPECT_TRUE(model.is_empty());
  // The creation must be in the undone state when the next command begins. Only then does the step
  // own the object and have to free it.
  undo();
  // A new command drops the undone creation; the step frees the object (ASan: no leak).
  new_command("next");
  EXPECT_TRUE(block.is_empty());
  EXPECT_FALSE(log_.is_can_redo());
}

TEST_F(Undo, DeletionKeepsTheObjectAndRestoresItToItsList) {
  GX_Object_List group;
  // With recording paused the two creations leave no steps, so the deletion is the only step that
  // deals with the object.
  log_.rec_cmd_pause();
  auto* a = new Test_Entity;
  auto* b = new Test_Entity;
  group.add_tail(a);
  group.add_tail(b);
  log_.rec_cmd_continue();
  new_command("delete");
  a->lose(group);
  EXPECT_EQ(group.count(), 1);
  EXPECT_EQ(a->owner_list(), nullptr);  // alive, owned by the step
  undo();
  EXPECT_EQ(group.get_tail(), a);
  redo();
  EXPECT_EQ(group.count(), 1);
  // Destroying the log while the deletion is in effect deletes the object (ASan: no leak).
  group.kill_all();
}

TEST_F(Undo, PropertyStepsRestoreValuesAndRebuild) {
  Test_Entity e;
  Test_Attribute layer;
  // The creation of e falls into the fixture's earlier command, which leaves just the four
  // property steps in this one.
  new_command("edit");
  e.set_int(gx_prop::prop_colour, 0x0000FF, 0);
  e.set_real(gx_prop::prop_width, 2.5, 0);
  e.set_point(gx_prop::prop_start, Zy_Pt(1, 2, 3), 0);
  layer.set_string(-1, "walls", 0);
  EXPECT_EQ(log_.cmd_list().cur()->count(), 4);
  // A new entity takes its colour from the settings, so the expected value is read from there
  // instead of being written out.
  const int32_t old_color = gx_context::settings().get_long_val(gx_setting::long_new_colour);
  undo();
  EXPECT_EQ(e.get_int(gx_prop::prop_colour, 0), old_color);
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_width, 0), 0.3);
  EXPECT_EQ(e.pt, Zy_Pt());
  EXPECT_EQ(layer.name.ascii(), nullptr);
  // Three of the four steps belong to e, and each has to rebuild it at least once.
  EXPECT_GE(e.builds, 3);
  redo();
  EXPECT_EQ(e.get_int(gx_prop::prop_colour, 0), 0x0000FF);
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_width, 0), 2.5);
  EXPECT_EQ(e.pt, Zy_Pt(1, 2, 3));
  EXPECT_STREQ(layer.name.ascii(), "walls");
  // Undo itself records nothing.
  EXPECT_EQ(log_.cmd_list().cur()->count(), 4);
}

TEST_F(Undo, UnknownCodesRecordOnDrawablesOnly) {
  Test_Entity e;
  Test_Attribute a;
  new_command("unknown");
  // The same unknown code is recorded for the entity but not for the attribute, which gives one
  // step instead of two.
  e.set_int(-9999, 1, 0);
  a.set_int(-9999, 1, 0);
  EXPECT_EQ(log_.cmd_list().cur()->count(), 1);
}

TEST_F(Undo, BackupStepOwnsItsCopies) {
  Test_Entity e;
  e.pt = Zy_Pt(1, 1, 0);
  new_command("backup");
  e.bakup();
  // Writing the field directly records nothing, so the backup is the only way back to (1, 1, 0).
  e.pt = Zy_Pt(5, 5, 0);
  for (int i = 0; i < 3; ++i) {  // every undo makes a fresh copy; none may leak
    undo();
    EXPECT_EQ(e.pt, Zy_Pt(1, 1, 0));
    redo();
    EXPECT_EQ(e.pt, Zy_Pt(5, 5, 0));
  }
  // Undo reports the objects it changed. That must be the entity itself, not the copy held by the
  // step.
  GX_Object_Vector touched;
  log_.undo(touched);
  ASSERT_EQ(touched.size(), 1u);
  EXPECT_EQ(touched[0], &e);
}

TEST(UndoLog, BackupWithoutCurrentCommandRecordsNothing) {
  GX_Basic_Context ctx;
  GX_Undo_Redo log;
  ctx.undo_log(&log);
  gx_context::Scope scope(&ctx);
  // Recording is switched on here, but no command has been begun, so there is nowhere to put a
  // step. The edits must still work.
  log.rec_cmd_continue();
  EXPECT_TRUE(api_if_record_command());
  Test_Entity e;
  e.bakup();
  e.set_int(gx_prop::prop_colour, 1, 0);
  EXPECT_TRUE(log.cmd_list().is_empty());
}

// Steps of the current command of the kind T.
template <class T>
std::vector<T*> steps_of(GX_Undo_Redo& log) {
  std::vector<T*> out;
  for (GX_Sub_Command* s = log.cmd_list().cur()->head(); s; s = s->next())
    if (auto* t = dynamic_cast<T*>(s)) out.push_back(t);
  return out;
}

TEST_F(Undo, ObjectsDestroyedOutsideTheLogAreNeverTouched) {
  // Baseline for the handle counts below: whatever the log still owns shows up as a difference
  // from it.
  const size_t live = gx_handles::live_count();
  GX_Object_List list;
  uintptr_t gone = 0;
  {
    Test_Entity temporary;  // built while recording, gone before undo
    // The address is kept as a number because the pointer itself may not be used once the object
    // is gone.
    gone = reinterpret_cast<uintptr_t>(&temporary);
    temporary.set_int(gx_prop::prop_colour, 7, 0);
    temporary.bakup();
  }
  auto* killed = new Test_Entity;
  list.add_tail(killed);
  killed->set_point(gx_prop::prop_start, Zy_Pt(3, 3, 3), 0);
  list.kill_object(killed);  // outside the log
  // A deletion whose list is destroyed outside the log keeps (and finally frees) its object.
  auto* orphan = new Test_Entity;
  {
    GX_Object_List doomed;
    doomed.add_tail(orphan);
    orphan->lose(doomed);
  }
  // Every step let go of what was destroyed; only the orphan is still held.
  for (GX_Property_Cmd* p : steps_of<GX_Property_Cmd>(log_)) EXPECT_TRUE(p->objects().empty());
  for (GX_Backup_Cmd* b : steps_of<GX_Backup_Cmd>(log_)) {
    EXPECT_EQ(b->original_object(), nullptr);
    EXPECT_NE(reinterpret_cast<uintptr_t>(b->right_object()), gone);
  }
  std::vector<GX_Delete_Cmd*> deletes = steps_of<GX_Delete_Cmd>(log_);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]->object(), orphan);
  EXPECT_EQ(deletes[0]->list(), nullptr);
  EXPECT_TRUE(deletes[0]->owns());
  EXPECT_EQ(gx_handles::live_count(), live + 2);  // the orphan and the backup's copy
  // Walks in both directions over steps that have lost their objects; each has to do nothing
  // instead of following an old pointer.
  undo();
  redo();
  undo();
  EXPECT_EQ(orphan->owner_list(), nullptr);  // nowhere to go back to: still the step's
  // Restarting drops all steps and with them the orphan and the backup's copy, so the count
  // returns to the baseline.
  log_.restart(nullptr);
  EXPECT_EQ(gx_handles::live_count(), live);
}

TEST_F(Undo, EveryStepCarriesTheBackupObjects) {
  Test_Entity e, other;
  e.pt = Zy_Pt(1, 1, 0);
  new_command("backup");
  e.bakup();
  auto backups = steps_of<GX_Backup_Cmd>(log_);
  ASSERT_EQ(backups.size(), 1u);
  GX_Backup_Cmd& b = *backups[0];
  EXPECT_EQ(b.original_object(), &e);
  // Until the first undo the right side is the live entity and the left side a copy of its state
  // at the time of the backup. Undo then copies the current state to the right, since redo will
  // need it.
  EXPECT_EQ(b.right_object(), &e);
  ASSERT_NE(b.left_object(), nullptr);
  EXPECT_EQ(static_cast<Test_Entity*>(b.left_object())->pt, Zy_Pt(1, 1, 0));
  e.pt = Zy_Pt(5, 5, 0);
  undo();
  ASSERT_NE(b.right_object(), &e);  // now a copy of the state undo replaced
  EXPECT_EQ(static_cast<Test_Entity*>(b.right_object())->pt, Zy_Pt(5, 5, 0));

  // Any step carries them, borrowed, and drops one that is destroyed.
  GX_Image_Vector_Cmd step(nullptr);
  step.original_object(&e);
  {
    // brief dies at the closing brace while other lives on, so only the left pointer is cleared.
    Test_Entity brief;
    step.left_object(&brief);
    step.right_object(&other);
  }
  EXPECT_EQ(step.original_object(), &e);
  EXPECT_EQ(step.left_object(), nullptr);
  EXPECT_EQ(step.right_object(), &other);
}

TEST_F(Undo, UndoAndRedoLeaveRecordingOn) {
  Test_Entity e;
  e.set_int(gx_prop::prop_colour, 9, 0);
  // Each round starts paused, state 0, and must end in state 1, once for undo and once for redo.
  for (bool undoing : {true, false}) {
    log_.rec_cmd_pause();
    undoing ? undo() : redo();
    EXPECT_EQ(log_.state(), 1) << undoing;
  }
  // A pause scope around an undo still restores the state it found.
  log_.rec_cmd_pause();
  {
    // The undo switches recording on, and the guard's destructor then puts back the 0 it found.
    GX_Undo_Pause pause;
    undo();
  }
  EXPECT_EQ(log_.state(), 0);
  // Disabled, the log neither undoes nor touches the state.
  log_.enable(false);
  undo();
  EXPECT_EQ(log_.state(), 0);
}

TEST_F(Undo, PauseAndContinueNest) {
  // Pausing returns the state it replaced: 1 the first time, 0 the second. Continuing sets the
  // state it is given, so a single call with 1 resumes after two pauses; nothing counts the depth.
  EXPECT_EQ(api_rec_cmd_pause(), 1);
  EXPECT_EQ(api_rec_cmd_pause(), 0);
  api_rec_cmd_continue(1);
  EXPECT_TRUE(api_if_record_command());
  {
    GX_Undo_Pause outer;
    EXPECT_FALSE(api_if_record_command());
    {
      GX_Undo_Pause inner;
      // Its creation would be a step if the guard were not in force; the count of 0 at the end
      // shows that none was made.
      Test_Entity scratch;  // not an edit of its own
    }
    EXPECT_FALSE(api_if_record_command());  // the inner guard restored "paused"
  }
  EXPECT_TRUE(api_if_record_command());
  EXPECT_EQ(log_.cmd_list().cur()->count(), 0);
}

TEST(UndoLog, CommandListBookkeeping) {
  GX_Undo_Redo log;
  EXPECT_EQ(log.state(), 0);
  EXPECT_FALSE(log.is_can_undo());
  log.rec_cmd_begin("one");
  log.rec_cmd_begin("two");
  log.rec_cmd_begin("three");
  // Marks "three" as the saved position. Moving away from it by undo makes the document modified.
  log.rec_cur_cmd();
  EXPECT_FALSE(log.is_modify());
  GX_Object_Vector touched;
  log.undo(touched);
  log.undo(touched);
  EXPECT_TRUE(log.is_can_redo());
  EXPECT_TRUE(log.is_modify());
  // The current command is "one" after two undos, so everything behind it goes. With the saved
  // command dropped, no undo or redo can lead back to the saved state, and the log stays modified.
  log.rec_cmd_begin("four");  // drops "two" and "three", the saved one among them
  EXPECT_FALSE(log.is_can_redo());
  EXPECT_EQ(log.cmd_list().count(), 2);
  EXPECT_STREQ(log.cmd_list().tail()->name(), "four");
  EXPECT_TRUE(log.is_modify());
  log.undo(touched);
  log.undo(touched);
  EXPECT_FALSE(log.is_can_undo());
  // From the very start, redo steps into the first command, "one", not the newest.
  log.redo(touched);
  EXPECT_STREQ(log.cmd_list().cur()->name(), "one");
  log.enable(false);
  EXPECT_TRUE(log.is_modify());
  log.rec_cmd_begin("ignored");
  EXPECT_EQ(log.cmd_list().count(), 2);
}

TEST(UndoLog, LongCommandNamesAreCutAtACharacterBoundary) {
  std::string name(254, 'x');
  name += zy::utf8_to_cp936("图");  // a double-byte character across the 255-byte limit
  GX_Command c(name.c_str());
  EXPECT_EQ(std::string(c.name()), std::string(254, 'x'));
  GX_Command plain(std::string(300, 'y').c_str());
  EXPECT_EQ(std::string(plain.name()).size(), 255u);
}

int g_rotations = 0;
double g_last_angle = 0.0;
void count_rotation(GX_Object_Vector&, const Zy_Pt&, double angle) {
  ++g_rotations;
  g_last_angle = angle;
}

TEST_F(Undo, DragStepsAndZeroScales) {
  Test_Entity e;
  e.rect().set_rect(Zy_Pt(1, 1, 0), Zy_Pt(2, 2, 0));
  new_command("drag");
  // Undo divides by the scales, so a zero in either direction could not be reversed and the step
  // is refused.
  EXPECT_FALSE(log_.rec_drag(GX_Object_Vector{&e}, Zy_Pt(), 0.0, 2.0, 0.0));
  EXPECT_FALSE(log_.rec_drag(GX_Object_Vector{&e}, Zy_Pt(), 2.0, 0.0, 0.0));
  EXPECT_TRUE(log_.rec_drag(GX_Object_Vector{&e}, Zy_Pt(), 2.0, 4.0, 0.0));
  // rec_drag only records and does not move anything, so undo works on the rectangle from 1 to 2.
  // It becomes 0.5 to 1 in x and 0.25 to 0.5 in y; the top edge is the larger y, hence 0.5 for lt
  // and 0.25 for rb.
  undo();  // scales by 0.5 and 0.25 about the base
  EXPECT_NEAR(e.rect().lt().x, 0.5, 1e-12);
  EXPECT_NEAR(e.rect().lt().y, 0.5, 1e-12);
  EXPECT_NEAR(e.rect().rb().y, 0.25, 1e-12);
  redo();

  auto& hooks = GX_Undo_Hooks::instance();
  hooks.rotate_entities = &count_rotation;
  new_command("rotate");
  // Unit scales leave only the angle to reverse, so the hook is called once with -0.5.
  EXPECT_TRUE(log_.rec_drag(GX_Object_Vector{&e}, Zy_Pt(1, 1, 0), 1.0, 1.0, 0.5));
  undo();
  EXPECT_EQ(g_rotations, 1);
  EXPECT_DOUBLE_EQ(g_last_angle, -0.5);
  // The hooks are one shared instance; left in place, this one would also be called by later
  // tests.
  hooks.rotate_entities = nullptr;
}

// An entity whose id is chosen at construction, so that steps which depend on object_id() can be
// shown an insert, a group or a plain line.
class Test_Kind : public Test_Entity {
 public:
  explicit Test_Kind(GX_ID id) : id_(id) {}
  GX_ID object_id() const override { return id_; }
  GX_Object_Vector members;

 private:
  GX_ID id_;
};

std::vector<GX_Object*> g_attribute_moves;
void note_attributes(GX_Object* insert, const Zy_Tran&) { g_attribute_moves.push_back(insert); }
// Returns false and leaves out untouched for objects that are not a Test_Kind.
bool members_of(GX_Object* g, GX_Object_Vector& out) {
  auto* k = dynamic_cast<Test_Kind*>(g);
  if (!k) return false;
  out = k->members;
  return true;
}

TEST_F(Undo, TransformStepAppliesItsTwoTransformsAndMovesInsertAttributes) {
  Test_Entity e;
  Test_Kind insert(gx_id::id_insert);
  for (Test_Entity* x : {&e, static_cast<Test_Entity*>(&insert)})
    x->rect().set_rect(Zy_Pt(1, 1, 0), Zy_Pt(2, 2, 0));
  auto& hooks = GX_Undo_Hooks::instance();
  hooks.translate_attributes = &note_attributes;
  g_attribute_moves.clear();
  new_command("move");
  // The first transform is the one for undo and the second the one for redo. Recording moves
  // nothing, so undo takes x from 1 to -4 and from 2 to -3, and redo adds the 5 again.
  log_.rec_tran(GX_Object_Vector{&e, &insert}, translate_transf(Zy_Vec(-5, 0, 0)),
                translate_transf(Zy_Vec(5, 0, 0)), 3);
  // Taken after recording, so that only rebuilds made by the undo are counted.
  const int builds = e.builds;
  undo();
  EXPECT_EQ(e.rect().lt().x, -4);
  EXPECT_EQ(insert.rect().rb().x, -3);
  EXPECT_GT(e.builds, builds);
  EXPECT_EQ(g_attribute_moves, std::vector<GX_Object*>{&insert});  // inserts only
  redo();
  EXPECT_EQ(e.rect().lt().x, 1);
  EXPECT_EQ(g_attribute_moves.size(), 2u);
  hooks.translate_attributes = nullptr;
}

TEST_F(Undo, ExplodeStepActsOnGroupsOnly) {
  GX_Object_List model;
  log_.rec_cmd_pause();
  Test_Kind group(gx_id::id_group), line(gx_id::id_line);
  Test_Entity a, b;
  group.members = {&a, &b};
  // The line has a member too, so a step that ignored the kind of object would have something to
  // act on.
  line.members = {&a};
  model.add_tail(&a);  // the members the explosion put into model space
  model.add_tail(&b);
  log_.rec_cmd_continue();
  auto& hooks = GX_Undo_Hooks::instance();
  hooks.group_members = &members_of;
  new_command("explode");
  log_.rec_explode(&model, &line);  // not a group: nothing to undo
  log_.rec_explode(&model, &group);
  undo();
  EXPECT_TRUE(model.is_empty());
  // Redo puts the members back in their order, a before b.
  redo();
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(model.get_head(), &a);
  // The members live on the stack, so they are taken out with remove(); kill_object() would delete
  // them.
  model.remove(&a);
  model.remove(&b);
  hooks.group_members = nullptr;
}

TEST_F(Undo, MakeGroupStep) {
  GX_Object_List model;
  Zy_Void_List group_members;
  log_.rec_cmd_pause();
  Test_Entity a, b;
  model.add_tail(&a);
  model.add_tail(&b);
  log_.rec_cmd_continue();
  new_command("group");
  Zy_Void_List members;
  members.add(&a);
  members.add(&b);
  // The test carries out the grouping itself, because rec_make_group only records it. Model and
  // group must already be in the grouped state when undo reverses it.
  model.remove(&a);
  model.remove(&b);
  group_members.add(&a);
  group_members.add(&b);
  // The members are passed in a list of their own: undo empties group_members, and redo has to
  // know what to put back.
  log_.rec_make_group(&model, &group_members, members);
  undo();
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(group_members.count(), 0);
  redo();
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(group_members.count(), 2);
}

TEST(UndoLog, NoContextMeansNoRecording) {
  // A context left active by another test would make every check below meaningless, so the test
  // stops here.
  ASSERT_EQ(gx_context::active(), nullptr);
  EXPECT_EQ(api_get_active_undo_redo(), nullptr);
  EXPECT_FALSE(api_if_record_command());
  // Without a log, pausing reports 0 and continuing has no effect, so callers need not check for a
  // context first.
  EXPECT_EQ(api_rec_cmd_pause(), 0);
  api_rec_cmd_continue(1);
  Test_Entity e;  // records nothing, reads default settings
  e.set_int(gx_prop::prop_colour, 5, 0);
  EXPECT_EQ(e.get_int(gx_prop::prop_colour, 0), 5);
  EXPECT_EQ(e.general().layer(), nullptr);
  EXPECT_FALSE(e.general().color_by_layer());
  EXPECT_EQ(e.get_def_draw_precision(), 60);
  GX_Object_List l;
  (new Test_Entity)->lose(l);  // deleted at once
}

}  // namespace
