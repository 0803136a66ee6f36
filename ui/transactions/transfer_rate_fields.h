// The transfer part of the transaction dialog beyond its two fields: the
// hint under the transfer amount, the amount kept read-only and following
// the amount between accounts of one currency, filled in from the stored
// rates between two currencies, and the exchange-rate line. Follows the
// rates, the currencies and the base currency of the open document. UI
// thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

#include "core/exchange.h"

class QLabel;
class QWidget;

namespace pv {

class TransactionDialog;

class TransferRateFields final : public QObject {
 public:
  // Adds its lines to the dialog's transfer box, which exists by now.
  explicit TransferRateFields(TransactionDialog& dialog);

  // Refills the transfer amount as the rules say (nothing unless the type
  // is Transfer), then draws.
  void refill();
  // Read-only state, hint and rate line as they are now; a one-currency
  // transfer whose amount fell behind is brought up to date after this turn
  // of the event loop.
  void redraw();

  // A destination in another currency is chosen.
  [[nodiscard]] bool crossCurrency() const;
  // A destination in the same currency is chosen and the styles are ready.
  [[nodiscard]] bool oneCurrency() const;
  // What a one-currency transfer shows as received.
  [[nodiscard]] QString oneCurrencyText() const;

 private:
  // The stored rate between the two sides' currencies.
  struct PairRate {
    FxLookup lookup{};
    std::optional<QString> baseCode{};  // the base currency's code, when it is a row of the document
  };

  void redrawSoon();
  void checkOnce();
  [[nodiscard]] std::optional<qint64> currencyIdOf(qint64 accountId) const;
  // None while either side's currency is unknown.
  [[nodiscard]] std::optional<PairRate> pairRate() const;
  [[nodiscard]] QString convertedText() const;
  [[nodiscard]] QString rateLine() const;
  [[nodiscard]] QString destinationCode() const;

  TransactionDialog& dialog_;
  QLabel* hint_ = nullptr;
  QWidget* rateBox_ = nullptr;
  QLabel* rateLine_ = nullptr;
  bool checked_ = false;  // the once-only refill after an edited transfer's data arrived
  bool redrawQueued_ = false;
  bool catchUpQueued_ = false;
};

}  // namespace pv
