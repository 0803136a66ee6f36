// The Currency & Quotes tab: the base currency, the download of exchange
// rates with the words of its last run, the switches of automatic updates
// and of investment values in balances, the exchange-rate panel, the
// market-data keys and the site investments open on. Every value is the open
// document's, read and written through its state values; the currency
// section keeps only the state of one update run. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "app/platform/launch_url.h"
#include "app/state/state_fwd.h"
#include "database/tables/currencies_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class CurrencyPickerField;

// The muted note over the currency section, naming `referenceAddress`'s host.
[[nodiscard]] QString currencyNoteText(const QString& referenceAddress);

class CurrencySection final : public QWidget {
 public:
  explicit CurrencySection(StateContainer& container, QWidget* parent = nullptr);
  ~CurrencySection() override;

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The words of the last run; empty when none is held.
  [[nodiscard]] const QString& message() const noexcept { return message_; }
  // Runs a download now, as the button does.
  void updateRates();

 private:
  void showPicker();
  void showStatus();
  void showSwitches();
  void pickBase(const QString& code);
  void finishRun(const QString& words);

  StateContainer& container_;
  QVBoxLayout* pickerSlot_;
  CurrencyPickerField* picker_ = nullptr;
  QString pickedCode_;
  std::vector<Currency> pickerCurrencies_;
  QPushButton* update_;
  QLabel* status_;
  QCheckBox* autoUpdate_;
  QCheckBox* investmentValue_;
  QLabel* messageLine_;
  bool busy_ = false;
  QString message_;
};

class CurrencyQuotesTab final : public QWidget {
 public:
  // `opener` opens the sign-up pages of the key section.
  explicit CurrencyQuotesTab(StateContainer& container, QString opener = QString::fromLatin1(kSystemOpener),
                             QWidget* parent = nullptr);
  ~CurrencyQuotesTab() override;

 private:
  QWidget* linkSiteRow();

  StateContainer& container_;
  QComboBox* sites_ = nullptr;
};

}  // namespace pv
