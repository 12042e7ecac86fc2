#pragma once
// A value kept behind one pointer and made on its first write, for fields that most records leave
// at their defaults: an empty box costs one pointer and reads as a default `T`.
//
//   korv::Boxed<Extras> extras;
//   extras->notes.empty();         // true, and nothing is allocated
//   extras.edit().notes = "seen";  // makes the block, then writes to it
//
// A box behaves as the value it holds: a copy copies the block, and two boxes are equal when the
// values they read as are, so an empty box equals one holding a default `T`.
#include <memory>
#include <utility>

namespace korv {

template <class T>
class Boxed {
 public:
  Boxed() = default;
  // A box holding `value`; implicit, as a box stands for the value it holds.
  Boxed(T value) : block_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : block_(other.block_ ? std::make_unique<T>(*other.block_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) block_ = other.block_ ? std::make_unique<T>(*other.block_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  // The value; a default `T` shared by every empty box when nothing was written.
  const T& operator*() const { return block_ ? *block_ : empty(); }
  const T* operator->() const { return &**this; }

  // The value to write to, made (as a default `T`) when the box is empty.
  T& edit() {
    if (!block_) block_ = std::make_unique<T>();
    return *block_;
  }

  // Whether a block was made; a block may still hold a default `T`.
  bool allocated() const { return block_ != nullptr; }

  friend bool operator==(const Boxed& a, const Boxed& b) { return *a == *b; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> block_;
};

}  // namespace korv
