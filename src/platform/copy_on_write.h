// A value shared by copies until one of them changes it.
//
//   CopyOnWrite<Maps> a;
//   CopyOnWrite<Maps> b = a;      // shares a's value: no copy yet
//   b.mutate().entries.clear();   // b copies the value first, a is unchanged
//   const Maps& read = *a;
//
// Copies may live on other threads (an index copy read by a worker while the
// original changes). The holders are counted with acquire/release atomics, and
// `mutate` changes the value in place only after an acquire load saw itself
// the sole holder, so every read by a holder that has let go happens before
// the change, in a way thread sanitizers can check.
//
// As for std::shared_ptr, one object must not be copied and mutated at once
// from two threads; different objects sharing a value may be used freely.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace lorewood {

template <typename T>
class CopyOnWrite {
 public:
  CopyOnWrite() : shared_(new Shared{}) {}
  CopyOnWrite(const CopyOnWrite& other) noexcept : shared_(other.shared_) {
    shared_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  CopyOnWrite& operator=(const CopyOnWrite& other) noexcept {
    CopyOnWrite copy(other);
    std::swap(shared_, copy.shared_);
    return *this;
  }
  ~CopyOnWrite() { let_go(); }

  const T& operator*() const { return shared_->value; }
  const T* operator->() const { return &shared_->value; }

  // The value, to change it: copied first while another holder shares it.
  T& mutate() {
    if (shared_->holders.load(std::memory_order_acquire) != 1) {
      Shared* own = new Shared{shared_->value};
      let_go();
      shared_ = own;
    }
    return shared_->value;
  }

 private:
  struct Shared {
    T value;
    std::atomic<std::size_t> holders{1};
  };

  void let_go() noexcept {
    if (shared_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared_;
  }

  Shared* shared_;
};

}  // namespace lorewood
