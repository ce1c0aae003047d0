/*
 * Exercises the extension-object base class, its registry and the extension-library loader. The
 * registry tests put Extend_Obj_Run records into the global g_extend_obj_list and look up a class
 * name, which yields a new object made through the registered prototype's copy_to. That list and
 * the tool disposer outlive a test, so the tests that change them put them back.
 */
#include "kernel/core/db/gx_extend_obj.h"

#include <gtest/gtest.h>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"

namespace {

class Pipe : public GX_Extend_Obj {
 public:
  explicit Pipe(bool can_copy = true) : can_copy_(can_copy) { obj_name("pipe"); }
  bool copy_to(GX_Object*& target) override {
    if (!can_copy_) return false;
    // An object is made only when the caller passes null; it takes the default name and can_copy_,
    // not those of this object.
    if (!target) target = new Pipe();
    return true;
  }

 private:
  bool can_copy_;
};

// The list is given the address of a member, so an instance must stay where it was built, and the
// destructor withdraws the entry before run dies.
struct Registered {
  Extend_Obj_Run run;
  Registered(GX_Extend_Obj* prototype) : run(nullptr, prototype) { g_extend_obj_list.add(&run); }
  ~Registered() { g_extend_obj_list.remove_value(&run); }
};

TEST(ExtendObj, BaseBehaviourAndProperties) {
  GX_Extend_Obj e;
  e.obj_name("Valve");
  EXPECT_EQ(e.object_id(), 105);
  EXPECT_EQ(e.object_type(), 10);
  EXPECT_TRUE(e.is_drawable());
  EXPECT_STREQ(e.get_string(gx_prop::prop_table_name, 0), "Valve");
  EXPECT_EQ(e.get_string(gx_prop::prop_layer_name, 0), nullptr);
  Zy_Pt_List pts;
  Zy_Tran t;
  EXPECT_EQ(e.mousemove(nullptr, t, Zy_Pt(), 0), 1);
  EXPECT_EQ(e.lbuttondown(Zy_Pt(), 0, nullptr, pts), 0);
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_FALSE(e.pick(Zy_Pt(), pts, 1.0, snapped, code, index, nullptr));
}

TEST(ExtendObj, TranslateRecordsABackupAndDoesNotMove) {
  GX_Undo_Redo log;
  GX_Basic_Context ctx;
  ctx.undo_log(&log);
  gx_context::Scope scope(&ctx);
  GX_Extend_Obj e;
  e.rect().set_rect(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0));
  log.rec_cmd_begin("move");
  int32_t before = log.cmd_list().cur()->count();
  e.translate(translate_transf(Zy_Vec(5, 5, 0)), 1);
  EXPECT_EQ(log.cmd_list().cur()->count(), before + 1);
  // lt is the left edge with the larger y, so (0, 1) means the corners are still (0, 0) and (1,
  // 1); a shift by (5, 5) would give (5, 6).
  EXPECT_EQ(e.rect().lt(), Zy_Pt(0, 1, 0));
}

TEST(ExtendObj, RegistryMakesObjectsByClassNameIgnoringCase) {
  zy::UiRecorder ui;
  Registered broken(new Pipe(false));
  broken.run.prototype->obj_name("Broken");
  Registered pipe(new Pipe());
  GX_Object* made = nullptr;
  EXPECT_EQ(GX_Extend_Obj::create_from_registry("PIPE", made), gx_result::ok);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, pipe.run.prototype);
  EXPECT_STREQ(made->get_string(gx_prop::prop_table_name, 0), "pipe");
  delete made;
  EXPECT_EQ(ui.count(), 0u);

  // made still holds the deleted object's address here, so the null check below shows that a
  // refused copy clears it even though the result is ok.
  EXPECT_EQ(GX_Extend_Obj::create_from_registry("broken", made), gx_result::ok);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text, "broken class haven't copy function!");
  EXPECT_EQ(ui.entries()[0].caption, "");

  EXPECT_EQ(GX_Extend_Obj::create_from_registry("Tank", made), gx_result::read_error);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(ui.count(), 2u);
  EXPECT_EQ(ui.entries()[1].caption, "Kadrel");
  EXPECT_EQ(zy::cp936_to_utf8(ui.entries()[1].text),
            "没有调入相关库文件\r\n文件中含有不可识别的扩充元素:\"Tank\"");
}

TEST(ExtendObj, RunOwnsItsPrototypeAndRegisteredToolsAreKnown) {
  static int disposed = 0;
  Extend_Obj_Run::Tool_Disposer saved = Extend_Obj_Run::tool_disposer;
  Extend_Obj_Run::tool_disposer = [](GX_Mouse_Tool*) { ++disposed; };
  auto* tool = reinterpret_cast<GX_Mouse_Tool*>(0x1000);  // never dereferenced here
  {
    Extend_Obj_Run run(tool, new Pipe());
    g_extend_obj_list.add(&run);
    EXPECT_TRUE(is_extend_obj_tool(tool));
    // Taken out before the block ends, because run is destroyed there and the list would keep its
    // address. That destruction calls the disposer once.
    g_extend_obj_list.remove_value(&run);
  }
  EXPECT_FALSE(is_extend_obj_tool(tool));
  EXPECT_EQ(disposed, 1);
  Extend_Obj_Run::tool_disposer = saved;
}

TEST(ExtendObj, DllNodeRefusesPathsThatDoNotFitOrDoNotLoad) {
  Extend_DLL_Node node;
  EXPECT_FALSE(node.load(std::string(300, 'a').c_str()));
  EXPECT_FALSE(node.load("no_such_extension.dll"));
  EXPECT_EQ(node.module(), nullptr);
  EXPECT_STREQ(node.path(), "");
  EXPECT_EQ(node.proc("x"), nullptr);

  // A library that is there: the base library itself.
  std::string base = zy::module_path_of(&resabs);
  ASSERT_FALSE(base.empty());
  ASSERT_TRUE(node.load(base.c_str()));
  EXPECT_NE(node.module(), nullptr);
  EXPECT_STREQ(node.path(), base.c_str());
  // The lookup takes the exported symbol, so a C++ function needs its mangled name, here
  // get_app_title() without parameters.
  EXPECT_NE(node.proc("_Z13get_app_titlev"), nullptr);
  EXPECT_EQ(node.proc("no_such_export"), nullptr);
  node.unload();
  EXPECT_EQ(node.module(), nullptr);
}

}  // namespace
