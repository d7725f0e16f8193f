// A scope guard: runs an action when the scope is left, unless dismissed.
//
//   ScopeGuard undo([&]() noexcept { restore_backups(); });
//   apply_everything();   // may return early or throw
//   undo.dismiss();       // committed: nothing to undo
//
// The action runs on every exit that comes before `dismiss`, an exception
// included. It must not throw (it runs during unwinding).
#pragma once

#include <utility>

namespace lorewood::platform {

template <typename Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ~ScopeGuard() {
    if (armed_) action_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The scope's work is committed: the action will not run.
  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace lorewood::platform
