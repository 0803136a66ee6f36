// A sign-in service whose session the test sets: every subscriber hears
// each session pushed, and a fresh token is the signed-in uid at once.
#pragma once

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/sign_in_services.h"

namespace pv::testsupport {

class ScriptedAuthService : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override { return session; }
  [[nodiscard]] EventSource<AuthSession> watch() const override {
    return [this](std::function<void(const AuthSession&)> onValue, std::function<void(std::exception_ptr)>) {
      auto listener = std::make_shared<std::function<void(const AuthSession&)>>(std::move(onValue));
      listeners_.push_back(listener);
      (*listener)(session);
      return std::shared_ptr<void>(listener);
    };
  }
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override {
    return QtFuture::makeReadyFuture(session.uid);
  }
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override {
    return QtFuture::makeReadyFuture(session.uid);
  }
  void push(AuthSession next) {
    session = std::move(next);
    for (const auto& weak : listeners_) {
      if (const auto listener = weak.lock()) (*listener)(session);
    }
  }

  AuthSession session;

 private:
  mutable std::vector<std::weak_ptr<std::function<void(const AuthSession&)>>> listeners_;
};

}  // namespace pv::testsupport
