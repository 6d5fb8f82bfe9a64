// One list of observers for one event: any part joins it, and the event's owner tells them all,
// in the order they joined. A part that may go before the list's owner joins with a callback that
// checks it is still there (a QPointer, say); the list has no way to leave.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace korvan {

template <typename... Args>
class ObserverList {
 public:
  using Observer = std::function<void(Args...)>;

  // An empty callback is not kept.
  void Join(Observer observer) {
    if (observer) observers_.push_back(std::move(observer));
  }

  void Notify(Args... args) const {
    // An observer that joins while the list is being told hears the next event, not this one.
    const std::vector<Observer> now = observers_;
    for (const Observer& observer : now) observer(args...);
  }

  std::size_t size() const { return observers_.size(); }

 private:
  std::vector<Observer> observers_;
};

}  // namespace korvan
