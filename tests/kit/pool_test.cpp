#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "exchange/kit/od_pool.h"

namespace {

struct Block {
  void* p;
  size_t size;
  unsigned char mark;
};

// Fills each block with its own byte, then checks none was written over by another.
void fill(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) std::memset(b.p, b.mark, b.size);
}
void expectIntact(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    const auto* c = static_cast<const unsigned char*>(b.p);
    for (size_t i = 0; i < b.size; ++i)
      if (c[i] != b.mark) {
        ADD_FAILURE() << "block of " << b.size << " bytes overwritten at " << i;
        return;
      }
  }
}

TEST(OdPool, BlocksOfEverySizeAreAlignedAndApartAcrossManySlabs) {
  const size_t slabs0 = odPool::slabs(), inUse0 = odPool::blocksInUse();
  // Sizes at and around the 16-byte steps and the largest pooled size; 40,000 blocks of 200
  // bytes fill several slabs of one size.
  const size_t sizes[] = {1, 15, 16, 17, 48, 200, 511, 512, 513, 4000};
  std::vector<Block> blocks;
  unsigned char mark = 1;
  for (size_t size : sizes)
    for (int i = 0; i < (size == 200 ? 40000 : 300); ++i, mark = mark == 255 ? 1 : mark + 1)
      blocks.push_back({odPool::take(size), size, mark});
  std::set<uintptr_t> seen;
  for (const Block& b : blocks) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % 16, 0u) << b.size;
    EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(b.p)).second) << b.size;
  }
  EXPECT_GT(odPool::slabs(), slabs0 + 3);
  fill(blocks);
  expectIntact(blocks);
  // Every second block back, the gaps taken again: the survivors stay intact.
  std::vector<Block> kept, again;
  for (size_t i = 0; i < blocks.size(); ++i)
    (i % 2 ? kept : again).push_back(blocks[i]);
  for (const Block& b : again) odPool::give(b.p, b.size);
  for (Block& b : again) b.p = odPool::take(b.size), b.mark ^= 0x80;
  fill(again);
  expectIntact(kept);
  expectIntact(again);
  for (const Block& b : kept) odPool::give(b.p, b.size);
  for (const Block& b : again) odPool::give(b.p, b.size);
  EXPECT_EQ(odPool::blocksInUse(), inUse0);
  // Emptied slabs go back to the system but one for each pooled size used.
  EXPECT_LE(odPool::slabs(), slabs0 + 8);
}

TEST(OdPool, AKeptSlabIsCarvedAfreshAfterItsPagesWentBack) {
  // One size alone: a slab filled, emptied (its pages go back), then filled again.
  const size_t size = 432;
  for (int round = 0; round < 3; ++round) {
    std::vector<Block> blocks;
    for (int i = 0; i < 4000; ++i) blocks.push_back({odPool::take(size), size, static_cast<unsigned char>(round * 50 + i % 50 + 1)});
    fill(blocks);
    expectIntact(blocks);
    for (const Block& b : blocks) odPool::give(b.p, b.size);
  }
}

TEST(OdPool, BlocksTakenOnOneThreadAreGivenBackOnOthers) {
  const size_t inUse0 = odPool::blocksInUse();
  std::vector<void*> made(20000);
  for (void*& p : made) p = odPool::take(96);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each frees its quarter while taking and giving back blocks of its own.
      for (size_t i = t; i < made.size(); i += 4) {
        odPool::give(made[i], 96);
        void* own = odPool::take(64 + 16 * t);
        std::memset(own, t, 64);
        odPool::give(own, 64 + 16 * t);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(odPool::blocksInUse(), inUse0);
}

}  // namespace
