// Event scripts through the operation's routing and the tool dispatcher: the tool stack,
// exit requests, deferred deletion, limits, hooks, Shift and message records.

#include <cstring>

#include "interact_util.h"
#include "kernel/core/db/gx_extend_obj.h"
#include "kernel/core/gx_message.h"
#include "platform/win_messages.h"

namespace {

using Log = std::vector<std::string>;

struct Hooks {
  static inline Log* log = nullptr;
  Hooks(Log& l) {
    log = &l;
    g_mouse_event_callback_prev = [](int m, int f, double x, double y) { note("prev", m, f, x, y); };
    g_mouse_event_callback = [](int m, int f, double x, double y) { note("after", m, f, x, y); };
    g_mouse_cursor_callback = [](int kind, int) { log->push_back("cursor " + std::to_string(kind)); };
  }
  ~Hooks() {
    g_mouse_event_callback_prev = nullptr;
    g_mouse_event_callback = nullptr;
    g_mouse_cursor_callback = nullptr;
  }
  static void note(const char* what, int m, int f, double x, double y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %x %d %.0f,%.0f", what, m, f, x, y);
    log->push_back(buf);
  }
};

using Routing = View_Fixture;

TEST_F(Routing, ScriptReachesTheActiveToolInDrawingUnits) {

  EXPECT_EQ(op->process_event(0x201, 10, 10, 0), 0);  // no tool: the host handles it
  new Recording_Tool(1, op.get(), log);
  Hooks hooks(log);
  POINT pt{20, 30};
  EXPECT_EQ(op->process_mouse_event(0x200, 0, pt), 1);
  EXPECT_EQ(op->process_event(0x201, 20, 30, MK_LBUTTON | MK_SHIFT), 1);
  // A keyboard message given as a mouse message reaches no handler.
  EXPECT_EQ(op->process_event(0x100, 0, 0, 0), 1);
  // MSG records: keys go to the keyboard handler with count 1; mouse messages keep their
  // key and button state and are converted from screen pixels.
  MSG key;
  key.message = 0x100;
  key.wParam = 65;
  EXPECT_EQ(op->process_event(&key), 1);
  MSG click;
  click.message = 0x204;
  click.wParam = MK_RBUTTON | MK_CONTROL;
  click.pt = POINT{5, 90};
  ClientToScreen(wnd, &click.pt);
  EXPECT_EQ(op->process_event(&click), 1);
  const Log want = {
      "prev 200 0 20,70",  "move 0 20,70",    "cursor -1",         "after 200 0 20,70",
      "prev 201 5 20,70",  "ldown 5 20,70",   "after 201 5 20,70", "key 256 65 1",
      "prev 204 10 5,10",  "rdown 10 5,10",   "after 204 10 5,10"};
  EXPECT_EQ(log, want);
}

TEST_F(Routing, ToolStackRules) {

  auto* bottom = new Recording_Tool(1, op.get(), log);
  new Recording_Tool(2, op.get(), log);
  new Recording_Tool(3, op.get(), log);
  EXPECT_EQ(op->mousetool_list().size(), 3);
  EXPECT_EQ(op->get_active_tool_id(), 3);
  bottom->title("bottom");
  EXPECT_STREQ(op->get_active_tool_title(), "bottom");
  op->pop_tool();
  EXPECT_EQ(op->get_active_tool_id(), 2);
  EXPECT_EQ(log.back(), "destroyed 3");
  // A plain tool by id replaces the whole stack.
  op->add_tool(7, GX_String("plain"));
  EXPECT_EQ(op->mousetool_list().size(), 1);
  EXPECT_EQ(op->get_active_tool_id(), 7);
  // A view tool never stays below another tool, even one that asks to keep the stack.
  new Recording_Tool(-101, op.get(), log);
  new Recording_Tool(4, op.get(), log, true);
  EXPECT_EQ(op->mousetool_list().size(), 1);
  op->clear_all_tools();
  EXPECT_EQ(op->get_active_tool_id(), -1);
  EXPECT_STREQ(op->get_active_tool_title(), "No tool!");
  EXPECT_EQ(gx_tool_graveyard_size(), 0u);
}

TEST_F(Routing, ExitRequestRemovesTheToolBeforeTheNextMessage) {

  new Recording_Tool(1, op.get(), log);
  auto* top = new Recording_Tool(2, op.get(), log);
  top->exit_tool();
  // The tool below takes the message.
  EXPECT_EQ(op->process_event(0x201, 1, 1, 0), 1);
  EXPECT_EQ(op->get_active_tool_id(), 1);
  EXPECT_EQ(log, (Log{"destroyed 2", "ldown 0 1,99"}));
  // The only tool leaving: the message yields 1 and reaches nobody.
  op->get_active_tool()->good_bye();
  log.clear();
  EXPECT_EQ(op->process_event(0x201, 1, 1, 0), 1);
  EXPECT_EQ(log, (Log{"destroyed 1"}));
  EXPECT_EQ(op->process_event(0x201, 1, 1, 0), 0);
}

// A handler that replaces or pops its own tool must not free the running tool: the hook
// after the handler still reads its snap point (AddressSanitizer guards this).
TEST_F(Routing, ToolRemovedInsideItsHandlerIsFreedLater) {

  Hooks hooks(log);
  for (int variant = 0; variant < 2; ++variant) {
    log.clear();
    auto* t = new Recording_Tool(1, op.get(), log);
    t->on_ldown = [&, variant](Recording_Tool& self) {
      if (variant == 0) self.operation()->pop_tool();
      else new Recording_Tool(9, self.operation(), log, false);
      self.snap_pos(Zy_Pt(42, 43));
    };
    EXPECT_EQ(op->process_event(0x201, 5, 5, 0), 1);
    EXPECT_EQ(log.back(), "after 201 0 42,43");
    EXPECT_EQ(gx_tool_graveyard_size(), 1u);
    EXPECT_EQ(op->mousetool_list().contains(t), false);
    // The next routed message frees it first.
    op->process_event(0x200, 5, 5, 0);
    EXPECT_EQ(gx_tool_graveyard_size(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "destroyed 1"), log.end());
    op->clear_all_tools();
  }
}

TEST_F(Routing, ExtensionToolsAreNeverFreedByTheOperation) {

  auto* ext = new Recording_Tool(5, op.get(), log);
  Extend_Obj_Run run(nullptr, nullptr);
  run.tool = ext;
  g_extend_obj_list.add(&run);
  ext->exit_tool();
  EXPECT_EQ(op->process_event(0x200, 1, 1, 0), 1);
  EXPECT_TRUE(op->mousetool_list().is_empty());
  op->add_tool(ext);
  op->pop_tool();
  op->add_tool(ext);
  op.reset();  // the extension keeps its tool, which forgets the operation
  EXPECT_EQ(ext->operation(), nullptr);
  EXPECT_TRUE(log.empty());
  g_extend_obj_list.remove_value(&run);
  run.tool = nullptr;
  delete ext;
}

TEST_F(Routing, LimitsAndMissingView) {

  op->draw_render()->set_rect(Zy_Pt(0, 100), Zy_Pt(100, 0));
  for (int id : {0, -100}) {
    auto* t = new Recording_Tool(id, op.get(), log, false);
    log.clear();
    // Pixel (150, 50) is drawing (150, 50): outside the limits in x.
    EXPECT_EQ(t->process_mouse_event(0x201, 150, 50, Zy_Pt(150, 50), 0), id == 0 ? 0 : 1);
    EXPECT_EQ(log.size(), id == 0 ? 0u : 1u);
  }
  // Without a view (after close_drawing) nothing is routed and nothing crashes.
  op->close_drawing();
  log.clear();
  EXPECT_EQ(op->process_event(0x201, 5, 5, 0), 0);
  EXPECT_EQ(op->get_active_tool()->process_mouse_event(0x201, 5, 5, Zy_Pt(), 0), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Routing, ShiftSuspendsSnapping) {

  auto* t = new Recording_Tool(1, op.get(), log);
  struct Case { int msg; unsigned key; bool snap; };
  for (const Case& c : {Case{0x100, 16, false}, Case{0x100, 65, false}, Case{0x101, 16, true},
                        Case{0x101, 65, true}}) {
    EXPECT_EQ(t->GX_Mouse_Tool::process_keyboard_event(c.msg, c.key, 1, 0), 0);
    EXPECT_EQ(op->is_snap(), c.snap) << c.msg << " " << c.key;
  }
  EXPECT_EQ(op->process_keyboard_event(0x100, 16, 1, 0), 1);
  EXPECT_FALSE(op->is_snap());
}

TEST_F(Routing, QueueKeepsTheNewestThreeAndMessagesAreBounded) {

  auto* t = new Recording_Tool(1, op.get(), log);
  Test_Line* e[4];
  for (int i = 0; i < 4; ++i) e[i] = add_line(Zy_Pt(i, 0), Zy_Pt(i, 5));
  for (Test_Line* x : e) t->add_obj_to_queue_list(x);
  t->add_obj_to_queue_list(e[3]);
  ASSERT_EQ(t->queue_list().size(), 3);
  EXPECT_EQ(t->queue_list().head()->data(), e[1]);

  const std::string long_text(600, 'x');
  op->send_message(long_text.c_str(), 7, 0);
  op->send_message(nullptr, 8, 0);
  auto* m = static_cast<GX_Message*>(op->message_list().head()->data());
  EXPECT_EQ(m->word, 0u);
  EXPECT_EQ(std::strlen(m->text), 511u);
  EXPECT_EQ(m->value, 7);
  op->clear_message_list();
  EXPECT_TRUE(op->message_list().is_empty());
  op->send_message("left for the destructor", 1, 0);
}

}  // namespace
