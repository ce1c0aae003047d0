/*
 * Exercises the containers for untyped pointers and for points: linked lists, a growing pointer
 * array, single point sets and groups of sets stored in one flat array. The tests centre on
 * ownership, namely which list a node belongs to, whether a copy is independent, and when a set
 * borrows the caller's array. The pointer containers hold addresses without freeing what they
 * point to, so locals on the stack can be stored in them. Bad counts, null arrays and indexes out
 * of range must be refused with a return value, and a refused initialisation leaves the set empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

// Returns the stored pointers from head to tail and, on the way, checks that the links in both
// directions and the stored size agree. Tests call it after edits so that a broken back link shows
// up too.
std::vector<void*> walk(const Zy_Void_List& l) {
  std::vector<void*> out;
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) out.push_back(n->data());
  // The backward walk must agree with the forward one.
  std::vector<void*> back;
  // Inserting at the front turns the backward walk into forward order, so the two vectors compare
  // directly.
  for (Zy_Void_Node* n = l.tail(); n; n = n->prev()) back.insert(back.begin(), n->data());
  // EXPECT is needed here because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(out, back);
  EXPECT_EQ(static_cast<int>(out.size()), l.size());
  return out;
}

std::vector<Zy_Pt> pts_of(const Zy_Pt_List& l) { return l.to_vector(); }

TEST(ZyVoidList, AddRemoveAndWalkBothWays) {
  int a = 1, b = 2, c = 3, d = 4;
  Zy_Void_List l;
  l.add(&b);
  l.add_tail(&c);
  l.add_head(&a);
  EXPECT_TRUE(l.addIfAbsent(&d));
  EXPECT_FALSE(l.addIfAbsent(&b));
  EXPECT_EQ(walk(l), (std::vector<void*>{&a, &b, &c, &d}));
  EXPECT_EQ(l.head()->entity(), &a);
  EXPECT_EQ(l.at(2), &c);
  // Four items end at index 3, so index 4 yields null.
  EXPECT_EQ(l.at(4), nullptr);

  EXPECT_TRUE(l.remove_value(&c));
  EXPECT_FALSE(l.remove_value(&c));
  // With c gone the list is a, b, d. Removing the head and then the tail leaves b alone and covers
  // the relinking at both ends.
  EXPECT_TRUE(l.remove_node(l.head()));
  EXPECT_TRUE(l.remove_node(l.tail()));
  EXPECT_EQ(walk(l), (std::vector<void*>{&b}));
  // With a single node, these inserts must also move the tail and then the head.
  l.insert_after(l.head(), &c);
  l.insert_before(l.head(), &a);
  EXPECT_EQ(walk(l), (std::vector<void*>{&a, &b, &c}));
  l.emptyYourself();
  EXPECT_EQ(l.size(), 0);
  EXPECT_EQ(l.head(), nullptr);
  EXPECT_EQ(a + b + c + d, 10);  // data untouched
}

TEST(ZyVoidList, RefusesForeignNodesAndCopiesDeeply) {
  int a = 1, b = 2;
  Zy_Void_List one, two;
  one.add(&a);
  two.add(&b);
  // Removing another list's node would corrupt both lists.
  EXPECT_FALSE(one.remove_node(two.head()));
  EXPECT_FALSE(one.remove_node(nullptr));
  EXPECT_EQ(two.size(), 1);

  // The copy gets nodes of its own holding the same pointers, so adding to it leaves the source at
  // one item.
  Zy_Void_List copy(one);
  copy.add(&b);
  EXPECT_EQ(one.size(), 1);
  EXPECT_EQ(walk(copy), (std::vector<void*>{&a, &b}));
  // A moved list's nodes belong to their new list.
  Zy_Void_List moved(std::move(copy));
  EXPECT_TRUE(moved.remove_node(moved.head()));
  EXPECT_EQ(walk(moved), (std::vector<void*>{&b}));
}

TEST(ZyVoidArray, GrowsAndChecksIndexes) {
  int a = 1, b = 2, c = 3;
  Zy_Void_Array arr;
  EXPECT_EQ(arr.add(&a), 0);
  EXPECT_EQ(arr.add(&c), 1);
  // Inserting at 1 shifts c from index 1 to 2. Removing a later brings it back to 1.
  EXPECT_TRUE(arr.insert(1, &b));
  EXPECT_EQ(arr.size(), 3);
  EXPECT_EQ(arr[1], &b);
  EXPECT_EQ(arr.at(-1), nullptr);
  EXPECT_EQ(arr.at(3), nullptr);
  // Neither call may extend the array: set needs an existing index, and an insert at 5 would leave
  // a gap after three items.
  EXPECT_FALSE(arr.set(3, &a));
  EXPECT_FALSE(arr.insert(5, &a));
  EXPECT_TRUE(arr.remove_value(&a));
  EXPECT_EQ(arr.find(&c), 1);
  EXPECT_FALSE(arr.remove_at(2));
  for (int i = 0; i < 10000; ++i) arr.add(&a);
  // Two items were left after the removal, so 10000 more make 10002.
  EXPECT_EQ(arr.size(), 10002);
}

TEST(ZyPtList, FlagsPointersAndTranslate) {
  int owner = 0;
  Zy_Pt_List l;
  // Adding returns the new node, which lets the caller attach a pointer in the same statement.
  l.add_tail(Zy_Pt(1, 0), 7)->ptr = &owner;
  l.add_tail(Zy_Pt(2, 0), -1);
  // A difference of 1e-9 in z is within the point tolerance, so this counts as already present.
  EXPECT_FALSE(l.add_if_absent(Zy_Pt(1, 0, 1e-9)));
  EXPECT_TRUE(l.add_if_absent(Zy_Pt(3, 0)));
  EXPECT_EQ(l.count(), 3);
  // The transform moves the coordinates alone. The flag and the pointer stay with the node, and a
  // copied list carries both over as they are.
  l.translate(translate_transf(Zy_Vec(0, 5, 0)));
  EXPECT_EQ(l.head()->pt, Zy_Pt(1, 5));
  EXPECT_EQ(l.head()->flag, 7);
  EXPECT_EQ(l.head()->ptr, &owner);
  const Zy_Pt_List copy(l);
  EXPECT_EQ(copy.head()->ptr, &owner);
  EXPECT_EQ(copy.head()->next()->flag, -1);
}

TEST(ZyPtList, BreakLinesSharesTheSplitPoint) {
  Zy_Pt_List l;
  for (int i = 0; i < 5; ++i) l.add_tail(Zy_Pt(i, 0), i);
  Zy_Pt_List second;
  second.add_tail(Zy_Pt(99, 99));  // emptied first
  // The result is the number of points in the second list. Five points become 3 + 3, because the
  // one at index 2 ends the first piece and is repeated at the start of the second.
  EXPECT_EQ(l.break_lines(l.node_at(2), second), 3);
  EXPECT_EQ(pts_of(l), (std::vector<Zy_Pt>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(pts_of(second), (std::vector<Zy_Pt>{{2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(l.tail()->next(), nullptr);
  EXPECT_EQ(second.tail()->flag, 4);
  // Moved nodes now belong to the second list.
  EXPECT_TRUE(second.remove_node(second.tail()));
  EXPECT_FALSE(l.remove_node(second.head()));
  // Splitting at the tail leaves nothing for the second list.
  EXPECT_EQ(l.break_lines(l.tail(), second), 0);
  EXPECT_TRUE(second.is_empty());
  EXPECT_EQ(l.break_lines(nullptr, second), -1);
}

TEST(ZyPtList, MergeListJoinsAtTheMeetingEnd) {
  auto make = [](std::vector<Zy_Pt> v) {
    Zy_Pt_List l;
    for (const auto& p : v) l.add_tail(p);
    return l;
  };
  const Zy_Pt A(0, 0), B(1, 0), C(2, 0), D(3, 0), E(-1, 0);
  // The point where the pieces meet is kept once. When like ends meet, as with {D, C} or {A, E},
  // the piece is reversed first, and when no ends meet the chain must stay as it was.
  struct Case { const char* what; std::vector<Zy_Pt> other; bool ok; std::vector<Zy_Pt> want; };
  // Chain is A-B-C.
  const Case cases[] = {
      {"tail meets first", {C, D}, true, {A, B, C, D}},
      {"tail meets last", {D, C}, true, {A, B, C, D}},
      {"head meets last", {E, A}, true, {E, A, B, C}},
      {"head meets first", {A, E}, true, {E, A, B, C}},
      {"no end meets", {D, E}, false, {A, B, C}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Zy_Pt_List chain = make({A, B, C});
    EXPECT_EQ(merge_list(chain, make(c.other)), c.ok);
    EXPECT_EQ(pts_of(chain), c.want);
  }
  Zy_Pt_List empty;
  // An empty chain has no end to match, so it simply takes over the whole piece.
  EXPECT_TRUE(merge_list(empty, make({A, B})));
  EXPECT_EQ(empty.count(), 2);
  // Flags travel with their points when the piece is reversed.
  Zy_Pt_List chain = make({A, B});
  Zy_Pt_List arc;
  arc.add_tail(D, 0);
  arc.add_tail(Zy_Pt(2.5, 1), 1);
  arc.add_tail(B, 0);
  // The arc's last point B meets the chain's tail, so the arc is added backwards: A, B, (2.5, 1),
  // D. Its middle point lands at index 2 with flag 1.
  ASSERT_TRUE(merge_list(chain, arc));
  EXPECT_EQ(chain.node_at(2)->flag, 1);
  EXPECT_EQ(chain.tail()->pt, D);
}

TEST(ZyPtList, FilterSamePointsDropsConsecutiveRepeatsOnly) {
  Zy_Pt_List l;
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1e-9), Zy_Pt(1, 0),
                         Zy_Pt(0, 0)})
    l.add_tail(p);
  EXPECT_EQ(filter_same_points(l), 3);
  // The final (0, 0) survives although the same point opens the list, because its direct neighbour
  // is (1, 0).
  EXPECT_EQ(pts_of(l), (std::vector<Zy_Pt>{{0, 0}, {1, 0}, {0, 0}}));
  Zy_Pt arr[] = {{5, 5}, {5, 5}, {6, 5}, {6, 5}};
  // The array form closes the gaps in place, so (6, 5) moves from index 2 to index 1.
  EXPECT_EQ(filter_same_points(arr, 4), 2);
  EXPECT_EQ(arr[1], Zy_Pt(6, 5));
  EXPECT_EQ(filter_same_points(nullptr, 3), 0);
  EXPECT_EQ(filter_same_points(arr, -2), 0);
}

TEST(ZyPtSet, InitRefusesBadCountsAndCopiesDeeply) {
  const Zy_Pt pts[] = {{0, 0}, {10, 0}, {10, 10}};
  Zy_Pt_Set s(pts, 3);
  EXPECT_EQ(s.count(), 3);
  Zy_Pt_Set copy(s);
  copy[0] = Zy_Pt(-1, -1);
  EXPECT_EQ(s[0], Zy_Pt(0, 0));
  // A refused call does not keep the old points: the three from before are gone.
  EXPECT_FALSE(s.init(-1));
  EXPECT_EQ(s.count(), 0);
  EXPECT_FALSE(s.init(ZY_MAX_POINTS + 1));
  EXPECT_FALSE(s.init(nullptr, 2));
  EXPECT_TRUE(s.init(nullptr, 0));
  EXPECT_TRUE(s.init(4));
  EXPECT_EQ(s[3], Zy_Pt());
  // Initialising from its own points must not read freed memory.
  ASSERT_TRUE(copy.init(copy.points() + 1, 2));
  EXPECT_EQ(copy[0], Zy_Pt(10, 0));
}

TEST(ZyPtSet, ViewShowsTheCallersPointsUntilInitOrClear) {
  Zy_Pt own[] = {{1, 2}, {3, 4}};
  Zy_Pt_Set s;
  s.view(own, 2);
  ASSERT_TRUE(s.is_view());
  EXPECT_EQ(s.points(), own);
  // Writing through the caller's array shows in the set at once, since a view stores no points of
  // its own.
  own[1] = Zy_Pt(5, 6);
  EXPECT_EQ(s[1], Zy_Pt(5, 6));
  // A copy owns its points; the viewed ones stay the caller's.
  Zy_Pt_Set copy(s);
  EXPECT_FALSE(copy.is_view());
  copy[0] = Zy_Pt(-1, -1);
  EXPECT_EQ(own[0], Zy_Pt(1, 2));
  // Re-initialising from the viewed points copies them and never frees the caller's array.
  ASSERT_TRUE(s.init(s.points(), 2));
  EXPECT_FALSE(s.is_view());
  EXPECT_NE(s.points(), own);
  EXPECT_EQ(s[1], Zy_Pt(5, 6));
  s.view(own, 2);
  s.clear();
  EXPECT_FALSE(s.is_view());
  EXPECT_EQ(s.count(), 0);
  // A null array with a positive count gives an empty set that is not a view, so no null pointer
  // is left to be read.
  s.view(nullptr, 3);
  EXPECT_EQ(s.count(), 0);
  EXPECT_FALSE(s.is_view());
  EXPECT_EQ(own[0], Zy_Pt(1, 2));
}

TEST(ZyPtSet, SnapLinesFindsNearestSegment) {
  const Zy_Pt pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Zy_Pt_Set s(pts, 4);
  struct Case { Zy_Pt p; double tol; int seg; Zy_Pt at; };
  // The polyline is open, so (-0.5, 5) near the missing left side finds nothing. From (12, -1)
  // both neighbouring segments are nearest at their shared corner (10, 0), about 2.24 away, and
  // the lower index wins. At (9.9, 0.3) segment 1 is 0.1 away and beats segment 0 at 0.3.
  const Case cases[] = {
      {{5, 0.5}, 1, 0, {5, 0}},    {{10.4, 5}, 1, 1, {10, 5}}, {{5, 9.8}, 1, 2, {5, 10}},
      {{-0.5, 5}, 1, -1, {}},      {{5, 5}, 1, -1, {}},        {{12, -1}, 3, 0, {10, 0}},
      {{9.9, 0.3}, 1, 1, {10, 0.3}},
  };
  for (const auto& c : cases) {
    Zy_Pt out(99, 99);
    const int seg = s.snap_lines(c.p, c.tol, out);
    EXPECT_EQ(seg, c.seg) << c.p.x << "," << c.p.y;
    if (seg >= 0) {
      EXPECT_TRUE(same_point(out, c.at)) << c.p.x << "," << c.p.y;
    }
  }
  EXPECT_EQ(s.find_point(Zy_Pt(10, 10)), 2);
  Zy_Pt none;
  EXPECT_EQ(Zy_Pt_Set().snap_lines(Zy_Pt(), 1, none), -1);
}

TEST(ZyPtSets, InitCopiesAndRefusesHostileCounts) {
  const Zy_Pt pts[] = {{0, 0}, {1, 0}, {5, 5}, {6, 5}, {6, 6}};
  const int counts[] = {2, 3};
  Zy_Pt_Sets s;
  ASSERT_TRUE(s.init(2, counts, pts, true));
  EXPECT_EQ(s.total_count(), 5);
  EXPECT_EQ(s.count(1), 3);
  // The sets lie one after another in the flat array, so set 1 starts after the two points of set
  // 0.
  EXPECT_EQ(*s.set_points(1), Zy_Pt(5, 5));
  EXPECT_EQ(s.set_points(2), nullptr);
  const Zy_Pt_Sets copy(s);
  EXPECT_TRUE(copy.closed());
  EXPECT_EQ(copy.points()[4], Zy_Pt(6, 6));

  // These counts add up to 1, so a check of the total alone would let the negative one through.
  const int negative[] = {2, -1};
  // Neither count exceeds the limit by itself, but their sum does. It must be refused before
  // copying, as the source has just five points.
  const int huge[] = {ZY_MAX_POINTS, ZY_MAX_POINTS};
  EXPECT_FALSE(s.init(2, negative, pts));
  EXPECT_EQ(s.set_count(), 0);
  EXPECT_FALSE(s.init(2, huge, pts));
  EXPECT_FALSE(s.init(-3, counts, pts));
  EXPECT_FALSE(s.init(2, nullptr, pts));
  EXPECT_FALSE(s.init(2, counts, nullptr));
}

TEST(ZyPtSets, SetToListAndSnapThroughTransform) {
  const Zy_Pt pts[] = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}};
  const int counts[] = {3, 2};
  Zy_Pt_Sets s;
  ASSERT_TRUE(s.init(2, counts, pts, true));
  const Zy_Tran t = scale_transf(10.0);
  Zy_Void_List lists;
  // Each set becomes a newly allocated point list with transformed points, stored as an untyped
  // pointer. The caller has to cast and delete them, as done below.
  EXPECT_EQ(s.set_to_list(lists, t), 2);
  ASSERT_EQ(lists.size(), 2);
  auto* first = static_cast<Zy_Pt_List*>(lists.head()->data());
  auto* second = static_cast<Zy_Pt_List*>(lists.tail()->data());
  EXPECT_EQ(first->count(), 3);
  EXPECT_EQ(second->tail()->pt, Zy_Pt(60, 50));
  delete first;
  delete second;

  Zy_Void_List back;
  Zy_Pt_List a, b;
  a.add_tail(Zy_Pt(1, 1));
  b.add_tail(Zy_Pt(2, 2));
  b.add_tail(Zy_Pt(3, 3));
  // These lists live on the stack, and the pointer list merely refers to them while the sets are
  // rebuilt.
  back.add(&a);
  back.add(&b);
  Zy_Pt_Sets rebuilt;
  ASSERT_TRUE(rebuilt.init_by_ptlists(back));
  EXPECT_EQ(rebuilt.set_count(), 2);
  EXPECT_EQ(rebuilt.points()[2], Zy_Pt(3, 3));

  Zy_Pt out;
  // The closing segment of the triangle (1,1)-(0,0) scaled by 10.
  EXPECT_TRUE(s.snap(Zy_Pt(5, 5.5), out, t, 1.0));
  EXPECT_TRUE(same_point(out, Zy_Pt(5.25, 5.25)));
  EXPECT_FALSE(s.snap(Zy_Pt(30, 0), out, t, 1.0));
  // Without the closing edge the nearest segment is 5 away, so the same query now fails.
  s.closed(false);
  EXPECT_FALSE(s.snap(Zy_Pt(5, 5.5), out, t, 1.0));
}

}  // namespace
