// Ownership helpers for objects of the two-phase life cycle (object.h).
//
// TOwned<T> holds an object and frees it with `free()` (never `delete`) when
// it goes out of scope; `release()` hands the object on. MakeOwned<T>(...)
// creates the object through `Create<T>` and holds it at once.
//
// TScopeGuard runs a function when its scope ends, however it ends (return
// or exception), unless dismissed: for putting a value back or undoing a
// step. TRestoreOnExit keeps a copy of a variable and puts it back.
#pragma once
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/classes/object.h"

namespace zefa {

struct TFreeDeleter {
  template <class T>
  void operator()(T* obj) const {
    if (obj) obj->free();
  }
};

template <class T>
using TOwned = std::unique_ptr<T, TFreeDeleter>;

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... args) {
  return TOwned<T>(Create<T>(std::forward<Args>(args)...));
}

template <class F>
class TScopeGuard {
 public:
  explicit TScopeGuard(F fn) : fn_(std::move(fn)) {}
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;
  ~TScopeGuard() {
    if (active_) fn_();
  }
  // The function no longer runs.
  void Dismiss() { active_ = false; }

 private:
  F fn_;
  bool active_ = true;
};

template <class F>
TScopeGuard(F) -> TScopeGuard<F>;

// Puts a variable back to the value it had when the guard was made.
template <class T>
class TRestoreOnExit {
 public:
  explicit TRestoreOnExit(T& var) : var_(var), saved_(var) {}
  TRestoreOnExit(const TRestoreOnExit&) = delete;
  TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;
  ~TRestoreOnExit() { var_ = std::move(saved_); }
  const T& Saved() const { return saved_; }

 private:
  T& var_;
  T saved_;
};

}  // namespace zefa
