// A two-step reset notice source that the test sets; it counts the reads
// asked of it.
#pragma once

#include <optional>
#include <utility>

#include "cloud/auth/two_step_reset_notice.h"

namespace pv::testsupport {

class SettableNoticeSource final : public TwoStepResetNoticeSource {
 public:
  [[nodiscard]] std::optional<TwoStepResetNotice> notice() const override { return notice_; }
  void watchUid(const std::optional<QString>& uid) override { uid_ = uid; }
  void refresh() override { ++refreshes; }

  void set(std::optional<TwoStepResetNotice> next) {
    notice_ = std::move(next);
    notifyListeners();
  }

  int refreshes = 0;

 private:
  std::optional<TwoStepResetNotice> notice_;
  std::optional<QString> uid_;
};

}  // namespace pv::testsupport
