/*
 * Exercises the intrusive object list, the handle lookup, attribute serial numbers and the id
 * table. The list tests link objects tagged with one letter and compare the string that order()
 * reads off the chain, while a count of destructor runs tells calls that unlink from calls that
 * delete. That count and the list change counter outlive a single test, so tests zero the first
 * and compare the second with a value read just before the step. Objects on the stack go through
 * remove_all, and the kill calls get objects made with new.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_attribute_head.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_list_changes.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_stubs.h"
#include "tests/kernel-core/core_test_util.h"

namespace {

// Objects named a, b, c ... whose deletions are counted.
int g_deleted = 0;
class Named : public Test_Attribute {
 public:
  explicit Named(char c) : tag(c) {}
  // Counts every destruction, stack objects included, so a test must zero g_deleted after earlier
  // objects are gone and before the step it measures.
  ~Named() override { ++g_deleted; }
  char tag;
};

// Every member of the list must be a Named, because the casts are unchecked. The backward walk
// inserts at the front, so a list a, b, c builds "c", "bc", "abc" and can be compared directly
// with the forward string.
std::string order(const GX_Object_List& l) {
  std::string s;
  for (GX_Object* p = l.get_head(); p; p = p->next()) s += static_cast<Named*>(p)->tag;
  // The backward walk must agree, and the ends must be unlinked.
  std::string back;
  for (GX_Object* p = l.get_tail(); p; p = p->prev()) back.insert(back.begin(), static_cast<Named*>(p)->tag);
  EXPECT_EQ(s, back);
  if (l.get_head()) {
    EXPECT_EQ(l.get_head()->prev(), nullptr);
  }
  if (l.get_tail()) {
    EXPECT_EQ(l.get_tail()->next(), nullptr);
  }
  return s;
}

// The four objects are members of the fixture and not heap allocated, so a test here may unlink
// them but must not use a kill call on them. p stays out of the list as the fresh object to
// insert.
struct List_Fixture : ::testing::Test {
  List_Fixture() : a('a'), b('b'), c('c'), p('p') {
    list.add_tail(&a);
    list.add_tail(&b);
    list.add_tail(&c);
  }
  // Unlinks the objects while both they and the list still exist; remove_all leaves their lifetime
  // to the fixture.
  ~List_Fixture() override { list.remove_all(); }
  Named a, b, c, p;
  GX_Object_List list;
};

TEST_F(List_Fixture, InsertionTable) {
  struct Case {
    const char* what;
    // Called with p as fresh and b as mid, on a list that has just been rebuilt as a, b, c.
    void (*op)(GX_Object_List&, Named& fresh, Named& mid);
    const char* expect;
  } cases[] = {
      {"add_tail", [](GX_Object_List& l, Named& fresh, Named&) { l.add_tail(&fresh); }, "abcp"},
      {"add_head", [](GX_Object_List& l, Named& fresh, Named&) { l.add_head(&fresh); }, "pabc"},
      {"add_tail of the tail", [](GX_Object_List& l, Named&, Named&) { l.add_tail(l.get_tail()); }, "abc"},
      {"add_head of the head", [](GX_Object_List& l, Named&, Named&) { l.add_head(l.get_head()); }, "abc"},
      {"add_tail of null", [](GX_Object_List& l, Named&, Named&) { l.add_tail(nullptr); }, "abc"},
      {"insert before b", [](GX_Object_List& l, Named& fresh, Named& mid) { l.insert(&fresh, &mid); }, "apbc"},
      {"insert before null", [](GX_Object_List& l, Named& fresh, Named&) { l.insert(&fresh, static_cast<GX_Object*>(nullptr)); }, "pabc"},
      {"insert at index 1", [](GX_Object_List& l, Named& fresh, Named&) { l.insert(&fresh, 1); }, "apbc"},
      {"insert past the end goes to the head", [](GX_Object_List& l, Named& fresh, Named&) { l.insert(&fresh, 5); }, "pabc"},
      {"insert_object 1", [](GX_Object_List& l, Named& fresh, Named&) { l.insert_object(&fresh, 1); }, "apbc"},
      {"insert_object past the end goes to the tail", [](GX_Object_List& l, Named& fresh, Named&) { l.insert_object(&fresh, 5); }, "abcp"},
      {"insert_object 0", [](GX_Object_List& l, Named& fresh, Named&) { l.insert_object(&fresh, 0); }, "pabc"},
      {"moving a member to the tail", [](GX_Object_List& l, Named&, Named& mid) { l.add_tail(&mid); }, "acb"},
      {"moving a member to the head", [](GX_Object_List& l, Named&, Named& mid) { l.add_head(&mid); }, "bac"},
      {"remove middle", [](GX_Object_List& l, Named&, Named& mid) { EXPECT_TRUE(l.remove(&mid)); }, "ac"},
      {"remove a non-member", [](GX_Object_List& l, Named& fresh, Named&) { EXPECT_FALSE(l.remove(&fresh)); }, "abc"},
      {"remove null", [](GX_Object_List& l, Named&, Named&) { EXPECT_FALSE(l.remove(nullptr)); }, "abc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    list.remove_all();
    list.add_tail(&a);
    list.add_tail(&b);
    list.add_tail(&c);
    p.next();  // p starts unlinked
    if (p.owner_list()) p.owner_list()->remove(&p);
    // The change count moves exactly when the list changed.
    const uint64_t before = gx_object_list_changes();
    k.op(list, p, b);
    EXPECT_EQ(order(list), k.expect);
    // Relies on each row that changes the list ending in something other than "abc": moving b to
    // the tail gives "acb" and must move the count, while adding the tail again gives "abc" and
    // must not. A row that changed the list and restored the order would break this test.
    EXPECT_EQ(gx_object_list_changes() != before, std::string(k.expect) != "abc");
  }
}

TEST_F(List_Fixture, QueriesAndRemoveAll) {
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.get(1), &b);
  EXPECT_EQ(list.get(3), nullptr);
  EXPECT_EQ(list.get(-1), nullptr);
  EXPECT_EQ(list.find(&c), 2);
  EXPECT_EQ(list.find(&p), -1);
  const uint64_t before = gx_object_list_changes();
  EXPECT_TRUE(list.remove_all());
  EXPECT_NE(gx_object_list_changes(), before);
  EXPECT_TRUE(list.is_empty());
  // b was the middle member with two neighbours, so null links and a null owner show that
  // remove_all clears the nodes as well as the list's ends.
  EXPECT_EQ(b.next(), nullptr);
  EXPECT_EQ(b.prev(), nullptr);
  EXPECT_EQ(b.owner_list(), nullptr);
}

TEST(GX_Object_List, AnObjectLivesInOneListOnly) {
  Named x('x'), y('y');
  GX_Object_List one, two;
  one.add_tail(&x);
  one.add_tail(&y);
  // Adding a member of another list moves it instead of cross-linking both chains.
  two.add_tail(&x);
  EXPECT_EQ(order(one), "y");
  EXPECT_EQ(order(two), "x");
  EXPECT_EQ(x.owner_list(), &two);
  // kill_object through the wrong list deletes nothing.
  g_deleted = 0;
#ifdef NDEBUG
  one.kill_object(&x);
  EXPECT_EQ(g_deleted, 0);
  EXPECT_EQ(order(two), "x");
#endif
  // x and y live on the stack, so both lists are emptied without deleting them.
  one.remove_all();
  two.remove_all();
}

TEST(GX_Object_List, KillOperationsDelete) {
  GX_Object_List l;
  g_deleted = 0;
  l.add_tail(new Named('a'));
  l.kill_tail();
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(l.get_head(), nullptr);
  EXPECT_EQ(l.get_tail(), nullptr);

  auto* one = new Named('1');
  // Index 3 is past the end of an empty list; the object becomes the only member, with no
  // neighbour on either side.
  l.insert_object(one, 3);
  EXPECT_EQ(one->next(), nullptr);
  EXPECT_EQ(one->prev(), nullptr);
  l.add_tail(new Named('2'));
  l.add_tail(new Named('3'));
  // Index 1 of 1, 2, 3 is the object tagged 2, which leaves "13".
  l.kill_object(l.get(1));
  EXPECT_EQ(order(l), "13");
  l.kill_head();
  EXPECT_EQ(order(l), "3");
  l.kill_all();
  EXPECT_TRUE(l.is_empty());
  // One deletion from kill_tail, then 2 by kill_object, 1 by kill_head and 3 by kill_all.
  EXPECT_EQ(g_deleted, 4);
}

TEST(GX_Object_List, DestroyingAMemberUnlinksIt) {
  GX_Object_List l;
  Named a('a');
  {
    Named b('b');
    l.add_tail(&a);
    l.add_tail(&b);
  }
  // b was the tail when its scope ended. Since order() also walks back from the tail, this fails
  // if the list's tail or a's next link still points at the destroyed object.
  EXPECT_EQ(order(l), "a");
  l.remove_all();
}

TEST(GX_Object, LoseWithoutRecordingDeletesEvenANonMember) {
  GX_Object_List l;
  g_deleted = 0;
  auto* member = new Named('m');
  l.add_tail(member);
  member->lose(l);
  EXPECT_TRUE(l.is_empty());
  (new Named('n'))->lose(l);
  // One deletion is the member, which also left the list, and the other is the object that was
  // never added to it.
  EXPECT_EQ(g_deleted, 2);
}

TEST(GX_Object, BaseProtocolDefaults) {
  Test_Attribute attr;
  EXPECT_EQ(attr.get_int(-9999, 0), 0);
  EXPECT_EQ(attr.get_real(-9999, 0), 0.0);
  EXPECT_EQ(attr.get_point(-9999, 0), Zy_Pt());
  EXPECT_EQ(attr.get_string(-9999, 0), nullptr);
  attr.set_int(-9999, 1, 0);
  // Setting an id the attribute does not know is ignored, so the value 1 is not stored.
  EXPECT_EQ(attr.get_int(-9999, 0), 0);
  EXPECT_EQ(attr.object_type(), gx_id::type_attribute);
  EXPECT_FALSE(attr.is_drawable());
  GX_Object* none = nullptr;
  // The qualified name bypasses virtual dispatch and runs the base version, which reports success
  // yet leaves the target pointer null.
  EXPECT_TRUE(static_cast<GX_Object&>(attr).GX_Object::copy_to(none));
  EXPECT_EQ(none, nullptr);
  Test_Entity e;
  EXPECT_TRUE(e.is_drawable());
}

TEST(GX_Object, HandlesAreCheckedOnLookup) {
  // Declared outside the block so that the handle outlives x and can be looked up after its object
  // is destroyed.
  GX_Handle h;
  {
    Named x('x');
    h = x.handle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(gx_handles::lookup(h), &x);
    Named y(x);  // a copy is an object of its own
    EXPECT_NE(y.handle(), h);
    EXPECT_EQ(y.next(), nullptr);
  }
  EXPECT_EQ(gx_handles::lookup(h), nullptr);
  EXPECT_EQ(gx_handles::lookup(0), nullptr);
  EXPECT_EQ(gx_handles::lookup(0xFFFFFFF0u), nullptr);
}

// Thousands of objects span several blocks of the handle index; a block whose objects are all
// gone is dropped while its neighbours' objects are still found, and its handles are refused.
TEST(GX_Object, HandlesSurviveWhenNeighbouringObjectsGo) {
  // Objects made elsewhere in the process may still be alive, so later counts are measured from
  // this baseline.
  const size_t live = gx_handles::live_count();
  std::vector<std::unique_ptr<Named>> objects;
  for (int i = 0; i < 10000; ++i) objects.push_back(std::make_unique<Named>('a'));
  EXPECT_EQ(gx_handles::live_count(), live + 10000);
  std::vector<GX_Handle> gone;
  // Stops one short of the end: 9999 objects are destroyed and the last one is kept as the
  // survivor. Each handle is saved before its object goes.
  for (size_t i = 0; i + 1 < objects.size(); ++i) {
    gone.push_back(objects[i]->handle());
    objects[i].reset();
  }
  for (GX_Handle h : gone) ASSERT_EQ(gx_handles::lookup(h), nullptr) << h;
  EXPECT_EQ(gx_handles::lookup(objects.back()->handle()), objects.back().get());
  EXPECT_EQ(gx_handles::live_count(), live + 1);
  Named fresh('f');
  // A new handle is higher than the last survivor's, so none of the numbers just released before
  // it is handed out again here.
  EXPECT_GT(fresh.handle(), objects.back()->handle());
  EXPECT_EQ(gx_handles::lookup(fresh.handle()), &fresh);
}

// Supplies fixed answers for the overrides so that the serial number, name and copying under test
// come from the base class.
class Head : public GX_Attribute_Head {
 public:
  Head() = default;
  Head(const Head& o) = default;
  GX_ID object_id() const override { return gx_id::id_text_style; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
};

TEST(GX_Attribute_Head, SerialNumbersAndCopies) {
  Head first, second;
  // The sum is computed as int, so after 65535 it would be 65536; the cast brings it back to 0, as
  // the 16-bit counter does.
  EXPECT_EQ(uint16_t(first.id() + 1), second.id());
  EXPECT_STREQ(first.name().ascii(), "jxn");
  EXPECT_EQ(first.object_type(), gx_id::type_attribute_head);
  first.name() = "style";
  Head copy(first);
  // A copy keeps the serial number of its source and takes no new one, unlike the handle of a
  // copied object.
  EXPECT_EQ(copy.id(), first.id());
  EXPECT_STREQ(copy.name().ascii(), "style");
  // The counter wraps at 16 bits.
  GX_Attribute_Head::m_static_no = 65535;
  // Declarators are constructed left to right, so last takes 65535 and wrapped takes 0. The
  // counter is static and is not restored, so heads made later continue from here.
  Head last, wrapped;
  EXPECT_EQ(last.id(), 65535);
  EXPECT_EQ(wrapped.id(), 0);
}

TEST(GX_Object_Ids, TableIsOrderedAndTyped) {
  int n = 0;
  const gx_id::GX_ID_Info* t = gx_id::id_table(n);
  ASSERT_GT(n, 60);
  // The strict comparison rules out duplicate ids as well as wrong order.
  for (int i = 1; i < n; ++i) EXPECT_LT(t[i - 1].id, t[i].id);
  EXPECT_EQ(gx_id::find_id_info(28)->type, gx_id::type_geometry);  // elliptical arc keeps 28
  EXPECT_EQ(gx_id::find_id_info(103)->type, gx_id::type_reference);
  EXPECT_EQ(gx_id::find_id_info(63)->type, gx_id::type_record);
  EXPECT_EQ(gx_id::find_id_info(123), nullptr);  // reserved, returned by no class
  EXPECT_EQ(gx_id::find_id_info(2), nullptr);
  EXPECT_EQ(fnZyKern(), 42);
  EXPECT_EQ(Zy_Var_List().find("x"), -1);
}

}  // namespace
