// The reminder checks of one document and portfolio: a check whenever the
// portfolio's schedules change and every 1800 s, strictly one after another
// (requests during a check make exactly one more after it). UI thread only.
#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "app/state/async_value.h"
#include "core/date_format.h"

namespace pv {

class Clock;
class ReminderNotifier;
class ReminderPreferences;
class Timer;
struct ScheduledTransaction;

struct ReminderCheckSetup {
  std::shared_ptr<ReminderNotifier> notifier;
  std::shared_ptr<ReminderPreferences> preferences;
  std::shared_ptr<Clock> clock;  // now and the periodic timer
  QString space;                 // reminderNamespace of the document and portfolio
  bool sessionClosed = false;    // no document is shown: checks do nothing
  // Hears a check's failure, after the service is ready for the next one;
  // not once the service is disposed.
  std::function<void(std::exception_ptr)> failed;
};

class ReminderCheckService {
 public:
  static constexpr std::chrono::seconds kInterval{1800};

  explicit ReminderCheckService(ReminderCheckSetup setup);
  ~ReminderCheckService();
  ReminderCheckService(const ReminderCheckService&) = delete;
  ReminderCheckService& operator=(const ReminderCheckService&) = delete;

  // The periodic timer; a second start does nothing.
  void start();
  // A new state of the schedules, then a check.
  void schedulesChanged(AsyncValue<std::vector<ScheduledTransaction>> schedules);
  void setDateFormat(const LoftdeskDateFormat& format) { format_ = format; }
  // Checks now, or once more after the check that is running.
  void requestCheck();
  // Ends the timer; no check starts after it and a running one starts no other.
  void dispose();

  [[nodiscard]] const QString& space() const noexcept { return setup_.space; }
  [[nodiscard]] bool running() const noexcept { return running_; }

 private:
  void arm();
  void finished();

  ReminderCheckSetup setup_;
  LoftdeskDateFormat format_;
  AsyncValue<std::vector<ScheduledTransaction>> schedules_;
  std::unique_ptr<Timer> timer_;
  bool disposed_ = false;
  bool running_ = false;
  bool wanted_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pv
