// The dialog that posts a trip as a withdrawal of its mileage deduction in
// the category "Vehicle:Mileage": the account, the jurisdiction whose rate
// applies and the comment; the amount follows the rates as they change. It
// writes, waits and closes itself; a failed post is said under the fields
// and the dialog stays open. UI thread only.
#pragma once

#include <QDialog>

#include <optional>

#include "core/decimal.h"
#include "mileage/model/mileage_values.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {
class InlineFailure;
class StateContainer;
}  // namespace pv

namespace pv::mileage {

class PostTripExpenseDialog final : public QDialog {
 public:
  static constexpr int kWidth = 380;

  // `state` outlives the dialog.
  PostTripExpenseDialog(StateContainer& state, Trip trip, QWidget* parent = nullptr);

  [[nodiscard]] bool posting() const noexcept { return posting_; }
  [[nodiscard]] const std::optional<Decimal>& amount() const noexcept { return amount_; }
  // As pressing "Post"; ignored while it cannot post.
  void post();

 private:
  void scheduleRefresh();
  void refresh();
  void setPosting(bool posting);

  StateContainer& state_;
  Trip trip_;
  std::optional<qint64> accountId_;
  std::optional<QString> jurisdiction_;
  std::optional<Decimal> amount_;
  bool posting_ = false;
  bool refreshPending_ = false;
  QLabel* summary_;
  QLabel* noAccounts_;
  QWidget* accountField_;
  QComboBox* account_;
  QWidget* rateField_;
  QComboBox* rateFor_;
  QLabel* noRates_;
  QLineEdit* comment_;
  QLabel* problem_;
  QLabel* amountLine_;
  InlineFailure* error_;
  QPushButton* cancel_;
  QPushButton* post_;
};

}  // namespace pv::mileage
