// The reconcile dialog of one account: the statement's ending balance and
// day, the candidates to tick, a new transaction on the spot, and Finalize
// once the ticked lines bring the reconciled balance to the statement's.
// It follows the account's register view while it is open. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "core/decimal.h"
#include "database/values/register/reconciliation_model.h"
#include "database/values/register/register_rows.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace pv {

class InlineFailure;
class ReconcileCandidateList;
class ReconcileCandidateModel;
class UnderstoodAmountLine;

// Opens the transaction dialog for a new transaction in the account over
// `context`; the future finishes when that dialog has closed.
using NewTransactionOpener = std::function<QFuture<void>(QWidget* context, qint64 accountId)>;
// None by default: the dialog then opens the transaction dialog itself;
// tests put their own opener here.
extern const ComputedProvider<NewTransactionOpener> reconcileNewTransactionProvider;

// The height the parts other than the candidate list need, at a text scale
// (font size over 14, at least 1) and a content narrower than 400 or not.
[[nodiscard]] int reconcileFixedHeight(double textScale, bool narrow);

class ReconcileDialog final : public QDialog {
 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 600;
  static constexpr int kNarrowBelow = 400;
  static constexpr int kShortListHeight = 100;

  // `state` outlives the dialog.
  ReconcileDialog(StateContainer& state, qint64 accountId, QWidget* parent = nullptr);
  ~ReconcileDialog() override;

  [[nodiscard]] qint64 accountId() const noexcept { return accountId_; }
  [[nodiscard]] const std::optional<TickedIds>& ticked() const noexcept { return ticked_; }
  [[nodiscard]] QDate statementDay() const noexcept { return statementDay_; }
  [[nodiscard]] const std::optional<ReconcileTotals>& totals() const noexcept { return totals_; }
  [[nodiscard]] bool isBusy() const noexcept { return busy_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshSoon();
  void refresh();
  void showLoading();
  void showFailure(const std::exception_ptr& error);
  void buildBody();
  void readBalance();
  void showTotals();
  void fitHeight();
  void shapeControls();
  void toggled(qint64 id, bool on);
  void setTicked(TickedIds ticked);
  void pickDay();
  void newTransaction();
  void finalize();
  void clearFault();
  [[nodiscard]] double textScale() const;

  StateContainer& state_;
  qint64 accountId_;
  QDate statementDay_;
  std::optional<TickedIds> ticked_;
  bool busy_ = false;
  std::optional<std::set<qint64>> knownIds_;
  std::vector<qint64> lastShownIds_;
  std::optional<Decimal> statementBalance_;
  std::optional<ReconcileTotals> totals_;
  Decimal startingBalance_;
  RegisterRowList shownRows_;
  int understoodPlaces_ = -1;
  bool refreshPending_ = false;
  std::vector<StateSubscription> watches_;

  QStackedWidget* pages_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failure_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QLabel* balancePrefix_ = nullptr;
  QLineEdit* balance_ = nullptr;
  QLabel* balanceError_ = nullptr;
  UnderstoodAmountLine* understood_ = nullptr;
  QWidget* understoodSlot_ = nullptr;
  QPushButton* day_ = nullptr;
  QLabel* starting_ = nullptr;
  QToolButton* newButton_ = nullptr;
  QToolButton* selectAll_ = nullptr;
  QToolButton* deselectAll_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QLabel* nothing_ = nullptr;
  ReconcileCandidateModel* model_ = nullptr;
  ReconcileCandidateList* list_ = nullptr;
  QLabel* readoutIcon_ = nullptr;
  QLabel* readout_ = nullptr;
  InlineFailure* fault_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* finalize_ = nullptr;
};

// Opens the dialog for the account over `context` with open(); the future
// finishes when it has closed.
QFuture<void> showReconcileDialog(QWidget* context, StateContainer& state, qint64 accountId);

}  // namespace pv
