// Value-or-error results for fallible operations.
//
// An operation that can fail returns `Result<T, E>`: either the value or the
// error. Errors of operations never travel as exceptions across modules.
#pragma once

#include <utility>
#include <variant>

#include "base/invariant.h"

namespace tarnwick {

template <class E>
struct Failure {
  E error;
};
template <class E>
Failure(E) -> Failure<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class F>
  Result(Failure<F> f) : v_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    invariant(ok(), "value() of a failed result");
    return std::get<0>(v_);
  }
  const T& value() const& {
    invariant(ok(), "value() of a failed result");
    return std::get<0>(v_);
  }
  T&& value() && {
    invariant(ok(), "value() of a failed result");
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const {
    invariant(!ok(), "error() of a successful result");
    return std::get<1>(v_);
  }
  E& error() {
    invariant(!ok(), "error() of a successful result");
    return std::get<1>(v_);
  }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
struct Ok {};

}  // namespace tarnwick
