// The channel a background job hands its results over: unbounded, many
// senders, one receiver that polls without blocking.
//
// The receiver sees the end once every sender is gone and every message has
// been taken; a message sent after the receiver is gone is dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnwick {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> messages;
  size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& o) : state_(o.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& o) noexcept = default;
  Sender& operator=(const Sender&) = delete;
  Sender& operator=(Sender&&) = delete;
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  // False when the receiver is gone; the message is then dropped.
  bool send(T message) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->messages.push_back(std::move(message));
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    state_ = std::move(o.state_);
    return *this;
  }
  ~Receiver() { close(); }

  // The oldest message, or none when nothing is waiting. Never blocks.
  std::optional<T> try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->messages.empty()) return std::nullopt;
    T message = std::move(state_->messages.front());
    state_->messages.pop_front();
    return message;
  }
  // Every sender is gone and every message has been taken.
  bool disconnected() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->messages.empty();
  }

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->messages.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarnwick
