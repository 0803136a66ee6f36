// The application's lifecycle as the operating system reports it, handed on
// to whoever registered. The host feeds it from the platform's application
// state; tests feed it directly. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace pv {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycle {
 public:
  using Observer = std::function<void(AppLifecycleState)>;

  // None until the platform has said.
  [[nodiscard]] std::optional<AppLifecycleState> state() const noexcept { return state_; }
  void report(AppLifecycleState state);

  [[nodiscard]] std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t id);

 private:
  std::optional<AppLifecycleState> state_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t last_ = 0;
};

}  // namespace pv
