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
#include <memory>
#include <mutex>

namespace lorewood {

template <typename T>
class LazyShared {
 public:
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
    // Only this object hands out new references to its holder, so a count of
    // one cannot grow behind our back (as with the index maps).
    if (holder_.use_count() > 1) {
      auto own = std::make_shared<Holder>();
      if (holder_->built.load(std::memory_order_acquire)) {
        own->value = holder_->value;
        own->built.store(true, std::memory_order_relaxed);
      }
      holder_ = std::move(own);
    } else {
      // The count fell to one when the last other copy let go; its reads of
      // the holder come before our writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return holder_->built.load(std::memory_order_relaxed) ? &holder_->value : nullptr;
  }

  // Drops whatever was built (the next `get` builds afresh).
  void reset() { holder_ = std::make_shared<Holder>(); }

 private:
  struct Holder {
    std::mutex mutex;
    std::atomic<bool> built{false};
    T value;
  };
  std::shared_ptr<Holder> holder_ = std::make_shared<Holder>();
};

}  // namespace lorewood
