/*
 * Finds the blocks that no walk from a layout reaches within the depth limit. Readers number
 * blocks through add, link them through refer, and tooDeep then spreads the least depth
 * breadth-first over the stored references, giving one flag per block. The stored blocks and
 * references stay unchanged, so it can be asked again after more are added.
 */
#include "exchange/kit/db_block_nesting.h"

#include <algorithm>
#include <deque>

size_t OdDbBlockNesting::add(bool layout) {
  layout_.push_back(layout);
  return layout_.size() - 1;
}

void OdDbBlockNesting::refer(size_t from, size_t to) {
  if (from < layout_.size() && to < layout_.size()) refs_.emplace_back(from, to);
}

std::vector<bool> OdDbBlockNesting::tooDeep() const {
  const size_t n = layout_.size();
  steps_ = 0;
  // References by their block, as offsets into one sorted list.
  std::vector<std::pair<size_t, size_t>> refs = refs_;
  std::sort(refs.begin(), refs.end());
  std::vector<size_t> first(n + 1, refs.size());
  for (size_t i = refs.size(); i-- > 0;) first[refs[i].first] = i;
  // A block without references takes the start of the next one's, so its run is empty; with one
  // reference, from block 2 of 3, first becomes 0, 0, 0, 1.
  for (size_t b = n; b-- > 0;) first[b] = std::min(first[b], first[b + 1]);
  std::vector<bool> referred(n);
  // A block that refers only to itself does not count as referred, so it still starts at depth 1.
  for (const auto& r : refs) referred[r.second] = referred[r.second] || r.first != r.second;

  // Depths past the limit are all one, so each block is lowered at most kBeyond + 1 times;
  // kUnseen marks a block no layout or placed block reaches.
  constexpr int kBeyond = kMaxDepth + 1;
  constexpr int kUnseen = kBeyond + 1;
  std::vector<int> depth(n, kUnseen);
  std::deque<size_t> queue;
  auto reach = [&](size_t b, int d) {
    d = std::min(d, kBeyond);
    if (d >= depth[b]) return;
    depth[b] = d;
    queue.push_back(b);
  };
  auto spread = [&] {
    while (!queue.empty()) {
      const size_t b = queue.front();
      queue.pop_front();
      ++steps_;
      for (size_t i = first[b]; i < refs.size() && refs[i].first == b; ++i)
        reach(refs[i].second, depth[b] + 1);
    }
  };
  for (size_t b = 0; b < n; ++b)
    if (layout_[b]) reach(b, 0);
  for (size_t b = 0; b < n; ++b)
    if (!layout_[b] && !referred[b]) reach(b, 1);
  spread();
  for (size_t b = 0; b < n; ++b)
    if (depth[b] == kUnseen) {
      reach(b, 1);
      spread();
    }
  std::vector<bool> deep(n);
  for (size_t b = 0; b < n; ++b) deep[b] = depth[b] > kMaxDepth;
  return deep;
}

std::string OdDbBlockNesting::warning(size_t n) {
  return "blocks nested more than " + std::to_string(kMaxDepth) + " deep left out (" +
         std::to_string(n) + (n == 1 ? " block" : " blocks") + " and the references to them)";
}
