// LazyShared<T>: a structure derived from the index entries, built at its
// first use and shared by the copies of an index until one of them changes.
//
//   LazyShared<KeywordIndex> keywords;
//   const KeywordIndex& k = keywords.get([](KeywordIndex& fresh) { fresh.build(...); });
//   if (KeywordIndex* own = keywords.to_change()) own->add(...);   // null: not built
//
// Readers may call `get` from several threads at once (copies of an index
// share the holder): the first builds under a lock, the others wait for it.
// Changes go through `to_change`, which the index calls only while it holds
// exclusive access: it first copies a structure that another copy of the
// index still shares, and returns null while nothing is built (a later `get`
// builds from the entries as they are then).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

namespace lorewood {

template <typename T>
class LazyShared {
 public:
  LazyShared() : holder_(new Holder) {}
  LazyShared(const LazyShared& other) noexcept : holder_(other.holder_) {
    holder_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  LazyShared& operator=(const LazyShared& other) noexcept {
    LazyShared copy(other);
    std::swap(holder_, copy.holder_);
    return *this;
  }
  ~LazyShared() { let_go(); }

  template <typename Build>
  const T& get(Build&& build) const {
    Holder& holder = *holder_;
    if (holder.built.load(std::memory_order_acquire)) return holder.value;
    std::lock_guard lock(holder.mutex);
    if (!holder.built.load(std::memory_order_relaxed)) {
      build(holder.value);
      holder.built.store(true, std::memory_order_release);
    }
    return holder.value;
  }

  bool built() const { return holder_->built.load(std::memory_order_acquire); }

  T* to_change() {
    // The holders are counted as in platform/copy_on_write.h: an acquire load
    // that sees this object alone orders every read by a holder that has let
    // go before our writes.
    if (holder_->holders.load(std::memory_order_acquire) != 1) {
      auto* own = new Holder;
      if (holder_->built.load(std::memory_order_acquire)) {
        own->value = holder_->value;
        own->built.store(true, std::memory_order_relaxed);
      }
      let_go();
      holder_ = own;
    }
    return holder_->built.load(std::memory_order_relaxed) ? &holder_->value : nullptr;
  }

  // Drops whatever was built (the next `get` builds afresh).
  void reset() {
    auto* fresh = new Holder;
    let_go();
    holder_ = fresh;
  }

 private:
  struct Holder {
    std::mutex mutex;
    std::atomic<bool> built{false};
    std::atomic<std::size_t> holders{1};
    T value;
  };

  void let_go() noexcept {
    if (holder_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete holder_;
  }

  Holder* holder_;
};

}  // namespace lorewood
