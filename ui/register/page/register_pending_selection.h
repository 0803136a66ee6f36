// Selections the register asks for before their rows are in the grid: one
// transaction (an entered bill), a set (pasted transactions), or the row
// that takes the place of skipped bills. Each is tried after every sync and
// grid load until it succeeds; all three lapse 5 seconds after the last one
// was armed. The timer comes from the register's clock. UI thread only.
#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pv {

class Clock;
class RegisterGrid;
class Timer;

class RegisterPendingSelection {
 public:
  static constexpr int kLapseMs = 5000;

  explicit RegisterPendingSelection(std::shared_ptr<Clock> clock);
  ~RegisterPendingSelection();
  RegisterPendingSelection(const RegisterPendingSelection&) = delete;
  RegisterPendingSelection& operator=(const RegisterPendingSelection&) = delete;

  void selectWhenShown(qint64 id);
  void selectAllWhenShown(std::vector<qint64> ids);
  // `billIds` are the bill rows shown when the bills were skipped, `index`
  // the row of the first skipped one.
  void selectAfterSkip(std::set<qint64> billIds, int index);
  void cancelAfterSkip();

  // Applies what now can be; the grid may have no rows.
  void apply(RegisterGrid& grid);
  [[nodiscard]] bool waiting() const;

 private:
  void arm();
  void clear();

  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Timer> timer_;
  std::optional<qint64> single_;
  std::optional<std::vector<qint64>> set_;
  struct AfterSkip {
    std::set<qint64> billIds;
    int index = 0;
  };
  std::optional<AfterSkip> afterSkip_;
};

}  // namespace pv
