// The Document tab: the open document's encryption and the notice of key
// containers this version cannot read, its backups, the duplicate check
// warning, the future bills horizon, the first day of the fiscal year, the
// document check and the three calculators. Each setting row follows only
// its own value and writes through its controller. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <span>

#include "app/state/state_fwd.h"

class QCheckBox;
class QComboBox;

namespace pv {

class AppLocalizations;
class BackupSection;

// The future bills horizons offered, in months, in order.
[[nodiscard]] std::span<const int> futureBillsChoices();
// "None", "1 month ahead", "18 months ahead", "1 year ahead", "5 years ahead".
[[nodiscard]] QString futureBillsLabel(const AppLocalizations& words, int months);
// The days of a month of the fiscal year start: February has 28.
[[nodiscard]] int fiscalMonthLength(int month);

class DocumentTab final : public QWidget {
 public:
  // `container` must outlive the tab.
  explicit DocumentTab(StateContainer& container, QWidget* parent = nullptr);

  [[nodiscard]] BackupSection& backups() const noexcept { return *backups_; }

 private:
  QWidget* futureBillsRow();
  QWidget* fiscalYearRow();
  void refreshFiscalYear();
  // A failed write of a setting shows in the nearest message area.
  void reportWrite(const QFuture<void>& write);

  StateContainer& container_;
  BackupSection* backups_;
  QCheckBox* duplicateWarning_ = nullptr;
  QComboBox* futureBills_ = nullptr;
  QComboBox* fiscalMonth_ = nullptr;
  QComboBox* fiscalDay_ = nullptr;
};

}  // namespace pv
