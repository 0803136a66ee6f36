// The aggregator feed's "Sync now" with its result line: lists the linked
// banks, asks to match the bank accounts no ledger account is matched to
// (PlaidMatchDialog; cancelled, nothing is drained), links the chosen ones,
// drains the inbox and shows the drain's sentence. Every sync ends by raising
// plaidConnectionsRefreshProvider. What arrives after the controls closed
// changes nothing. UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/state/state_fwd.h"

class QLabel;
class QPushButton;

namespace pv {

class PlaidMatchDialog;

class PlaidSyncControls final : public QWidget {
 public:
  // `state` outlives the controls.
  explicit PlaidSyncControls(StateContainer& state, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The match dialog while a sync waits on it.
  [[nodiscard]] PlaidMatchDialog* matchDialog() const { return match_.data(); }

  void sync();

 private:
  void drainAndEnd(const QString& userId);
  void end(const QString& line, bool isError);

  StateContainer& state_;
  bool busy_ = false;
  QPushButton* button_;
  QLabel* result_;
  QPointer<PlaidMatchDialog> match_;
};

}  // namespace pv
