// "Add investment transaction": one trade with its cash entry, booked
// through the investment service. The fields follow the trade's type; a
// security priced in another currency than the chosen account adds a cash
// section whose amount follows the latest stored rate until the user types
// one. Shown with open(); checks it is still open after every wait. UI
// thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

#include "core/enums.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pv {

class StateContainer;
class TradeEditor;

class InvestmentTransactionDialog final : public QDialog {
 public:
  // `container` outlives the dialog.
  InvestmentTransactionDialog(StateContainer& container, std::optional<qint64> investmentId,
                              QWidget* parent = nullptr);
  ~InvestmentTransactionDialog() override;

  [[nodiscard]] std::optional<qint64> chosenInvestment() const noexcept;
  [[nodiscard]] std::optional<qint64> chosenAccount() const noexcept;
  [[nodiscard]] QDate date() const noexcept;
  [[nodiscard]] InvestmentTransactionType type() const noexcept;
  void chooseDate(QDate day);

 private:
  struct NumberField {
    QLineEdit* edit = nullptr;
    QLabel* prefix = nullptr;  // the currency symbol and a blank, or empty
    QLabel* error = nullptr;
    QWidget* box = nullptr;
  };

  NumberField numberField(const QString& name, const QString& label, QWidget* parent);
  void fillChoices();
  // Hands the editor the document's values as the state container holds them now.
  void readDocument();
  void refreshCashPrefill();
  void redraw();
  // A redraw from the event loop, for changes heard while values notify.
  void redrawSoon();
  void save();
  void setSaving(bool saving);
  void fail(const QString& words);

  StateContainer& container_;
  std::unique_ptr<TradeEditor> editor_;
  bool saving_ = false;
  // False while the observers are set up: a value must not be read before
  // its listener holds it.
  bool observing_ = false;
  bool redrawQueued_ = false;

  QWidget* body_ = nullptr;
  QComboBox* investment_ = nullptr;
  QComboBox* account_ = nullptr;
  QComboBox* typeBox_ = nullptr;
  QPushButton* dateButton_ = nullptr;
  QWidget* sharesRow_ = nullptr;
  NumberField shares_;
  NumberField price_;
  NumberField commission_;
  NumberField dividend_;
  QWidget* cashSection_ = nullptr;
  QLabel* pricedIn_ = nullptr;
  QLabel* enterIn_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* cashLabel_ = nullptr;
  NumberField cash_;
  QLabel* noRate_ = nullptr;
  QLabel* enter_ = nullptr;
  QLabel* rateNote_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace pv
