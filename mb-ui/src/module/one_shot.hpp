#pragma once
// A one-answer channel between a short worker thread and the GUI thread: the worker sends at
// most one value; the GUI polls without waiting and can tell a worker that ended without
// sending (its sender dropped) from one still at work.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mb::ui {

template <class T>
class OneShot {
  struct Slot {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    Sender(const Sender&) = delete;
    ~Sender() {
      if (!slot_) return;
      std::lock_guard lock(slot_->mutex);
      slot_->sender_gone = true;
    }
    // False when the receiver is gone (the value is dropped) or a value was sent already.
    bool send(T value) {
      std::lock_guard lock(slot_->mutex);
      if (slot_->receiver_gone || slot_->value) return false;
      slot_->value = std::move(value);
      return true;
    }

   private:
    std::shared_ptr<Slot> slot_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      release();
      slot_ = std::move(other.slot_);
      return *this;
    }
    Receiver(const Receiver&) = delete;
    ~Receiver() { release(); }

    enum class State { Waiting, Ready, Gone };
    // Takes the value when it is there; Gone when the sender ended without one (or it was
    // taken before).
    State poll(std::optional<T>& out) {
      if (!slot_) return State::Gone;
      std::lock_guard lock(slot_->mutex);
      if (slot_->value) {
        out = std::move(slot_->value);
        slot_->value.reset();
        slot_->sender_gone = true;  // one answer only
        return State::Ready;
      }
      return slot_->sender_gone ? State::Gone : State::Waiting;
    }
    bool valid() const { return slot_ != nullptr; }

   private:
    void release() {
      if (!slot_) return;
      std::lock_guard lock(slot_->mutex);
      slot_->receiver_gone = true;
    }
    std::shared_ptr<Slot> slot_;
  };

  static std::pair<Sender, Receiver> make() {
    auto slot = std::make_shared<Slot>();
    return {Sender(slot), Receiver(slot)};
  }
};

}  // namespace mb::ui
