#pragma once

// Sorting a list that is mostly made of a few runs already in order.

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts `v` ascending. A list of at most `max_runs` ascending runs (the file's entities, then
// the dimension blocks the reader built at the end) is merged run by run in linear time per
// run; any other list is sorted whole.
template <class T>
void odSortRuns(std::vector<T>& v, size_t max_runs = 8) {
  std::vector<size_t> starts;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] < v[i - 1]) {
      if (starts.size() == max_runs - 1) {
        std::sort(v.begin(), v.end());
        return;
      }
      starts.push_back(i);
    }
  // Each run merged into the sorted front that ends where it starts.
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : v.size();
    std::inplace_merge(v.begin(), v.begin() + std::ptrdiff_t(starts[k]),
                       v.begin() + std::ptrdiff_t(end));
  }
}
