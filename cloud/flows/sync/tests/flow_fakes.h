// The doubles the sync flows' tests share: a crash reporter that keeps each
// report's context, and sync actions that answer each run at once with what
// the test set, counting the runs.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include "app/state/telemetry.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/testing/context_reporter.h"

namespace pv::testsupport {

class ScriptedSyncActions final : public CloudSyncActions {
 public:
  std::variant<DocumentSyncEnableFlowResult, std::exception_ptr> enabled =
      DocumentSyncEnableFlowResult(DocumentSyncEnableFlowRan{DocumentSyncEnabled{}, std::nullopt});
  std::variant<PushRunResult, std::exception_ptr> pushed = PushRunResult{};
  std::variant<PullCounts, std::exception_ptr> pulled = PullCounts{};
  std::vector<bool> rematerialized;
  int pulls = 0;
  int reconciles = 0;

  QFuture<DocumentSyncEnableFlowResult> enable(StateContainer&, std::optional<std::int64_t>, bool rematerialize,
                                               const QString&) override {
    rematerialized.push_back(rematerialize);
    return answer(enabled);
  }
  QFuture<PushRunResult> push(StateContainer&, const QString&) override { return answer(pushed); }
  QFuture<PullCounts> pull(StateContainer&, const QString&) override {
    ++pulls;
    return answer(pulled);
  }
  QFuture<void> reconcileProtection(StateContainer&) override {
    ++reconciles;
    return QtFuture::makeReadyFuture();
  }

 private:
  template <class T>
  static QFuture<T> answer(const std::variant<T, std::exception_ptr>& set) {
    if (const auto* failure = std::get_if<std::exception_ptr>(&set)) return QtFuture::makeExceptionalFuture<T>(*failure);
    return QtFuture::makeReadyFuture(std::get<T>(set));
  }
};

}  // namespace pv::testsupport
