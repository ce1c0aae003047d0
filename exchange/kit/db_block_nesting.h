#pragma once

// How deep blocks nest, as a reader finds it before it builds them. Blocks nest only through
// references, and a drawing walk stops 32 blocks deep, so a block that no layout reaches in
// fewer steps is never shown; a few bytes of file make such a block, and a chain of a million
// of them would cost gigabytes while nothing of it could be drawn. Readers leave those blocks
// out (and the references to them), with one warning that names the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OdDbBlockNesting {
 public:
  // As deep as the drawing walks go (the kernel's GX_Block::kMaxDepth): a reference in a
  // layout is 1 deep, a reference in the block it shows 2, and so on.
  static constexpr int kMaxDepth = 32;

  // A block, numbered in the order added. Layouts (model and paper spaces) are where walks
  // start; a block nothing refers to counts as placed in one, as a user may place it.
  size_t add(bool layout);
  // A reference in block `from` to block `to`.
  void refer(size_t from, size_t to);
  size_t size() const { return layout_.size(); }

  // For each block, whether every path from a layout to it is longer than kMaxDepth. Blocks
  // met only through a cycle count from the first of them, as if placed. Each block's depth
  // is lowered a bounded number of times, so the work stays linear in the references.
  std::vector<bool> tooDeep() const;
  // Block visits of the last tooDeep() call.
  uint64_t lastSteps() const { return steps_; }

  // The warning for `n` blocks left out.
  static std::string warning(size_t n);

 private:
  std::vector<bool> layout_;
  std::vector<std::pair<size_t, size_t>> refs_;
  mutable uint64_t steps_ = 0;
};
