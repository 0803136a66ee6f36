// A notifier in memory for the reminder tests: a settable capability, a
// scripted outcome per shown notification, every call recorded. Its answers
// are ready at once unless held, when the test releases them.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "schedule/reminder_notifier.h"

namespace pv::testsupport {

class FakeReminderNotifier final : public ReminderNotifier {
 public:
  struct Shown {
    QString body;
    int id = 0;
    QString title;
  };

  ReminderNotificationCapability capability = ReminderNotificationCapability::available;
  // Taken in turn; `delivered` once they run out.
  std::deque<ReminderShowResult> outcomes;
  // While true, checkAvailability answers only when released.
  bool holdAvailability = false;
  // What the capability becomes once permission is requested, if it changes.
  std::optional<ReminderNotificationCapability> afterRequest;

  std::vector<Shown> shown;
  int availabilityAsked = 0;
  int permissionAsked = 0;

  QFuture<void> initialize() override { return QtFuture::makeReadyFuture(); }
  QFuture<ReminderNotificationCapability> checkAvailability() override {
    ++availabilityAsked;
    if (!holdAvailability) return QtFuture::makeReadyFuture(capability);
    held_.push_back(std::make_shared<QPromise<ReminderNotificationCapability>>());
    held_.back()->start();
    return held_.back()->future();
  }
  QFuture<ReminderNotificationCapability> requestPermission() override {
    ++permissionAsked;
    if (afterRequest) capability = *afterRequest;
    return QtFuture::makeReadyFuture(capability);
  }
  QFuture<ReminderShowResult> show(const QString& body, int id, const QString& title) override {
    shown.push_back({body, id, title});
    ReminderShowResult result = ReminderShowResult::delivered;
    if (!outcomes.empty()) {
      result = outcomes.front();
      outcomes.pop_front();
    }
    return QtFuture::makeReadyFuture(result);
  }

  [[nodiscard]] std::size_t heldCount() const { return held_.size(); }
  // Answers the oldest held availability question.
  void releaseAvailability() {
    std::shared_ptr<QPromise<ReminderNotificationCapability>> next = held_.front();
    held_.pop_front();
    next->addResult(capability);
    next->finish();
  }
  void failAvailability() {
    std::shared_ptr<QPromise<ReminderNotificationCapability>> next = held_.front();
    held_.pop_front();
    next->setException(std::make_exception_ptr(std::runtime_error("the platform failed")));
    next->finish();
  }

 private:
  std::deque<std::shared_ptr<QPromise<ReminderNotificationCapability>>> held_;
};

}  // namespace pv::testsupport
