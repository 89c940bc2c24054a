// PointGrid: an owned square grid of Point samples in one contiguous block, addressed grid[r][c].
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "model/Point.h"

// Hands out zeroed memory (calloc), so that value-initialising new samples costs nothing:
// large blocks come straight from the system as zero pages, small ones are cleared once.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  // A value-initialised sample is all zero bits, which the memory holds already.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

// A square n x n grid of samples. grid[r][c] is row r (first index), column c. Copying copies
// the samples (deep copy); an empty grid (size 0) stands for "no grid allocated".
class PointGrid {
 public:
  PointGrid() = default;
  explicit PointGrid(int n) { resize(n); }

  // Replaces the contents by n x n zeroed samples.
  void resize(int n) {
    const int side = n > 0 ? n : 0;
    // Fresh zeroed memory: the old samples are dropped first, never reused unzeroed.
    std::vector<Point, ZeroedAllocator<Point>>().swap(cells_);
    n_ = 0;
    cells_.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    n_ = side;
  }
  // Releases the samples; the grid becomes empty.
  void clear() {
    n_ = 0;
    cells_.clear();
    cells_.shrink_to_fit();
  }

  Point* operator[](int r) { return cells_.data() + static_cast<std::size_t>(r) * n_; }
  const Point* operator[](int r) const { return cells_.data() + static_cast<std::size_t>(r) * n_; }

  int size() const { return n_; }  // samples a side
  bool empty() const { return n_ == 0; }
  Point* data() { return cells_.data(); }
  const Point* data() const { return cells_.data(); }
  std::size_t sample_count() const { return cells_.size(); }  // n * n

 private:
  int n_ = 0;
  std::vector<Point, ZeroedAllocator<Point>> cells_;
};
