// "Add investment" / "Edit investment": one security of the document. While
// adding, the symbol field asks the market-data services for matches once
// typing has paused for 400 ms; picking one fills the symbol, the name (when
// blank), the exchange and the provider that found it. The currency, the
// quote-page site, the quote provider and how quotes are read are chosen
// here too. Shown with open(); closes itself after a save. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/enums.h"
#include "market/quote.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pv {

class Clock;
class CurrencyPickerField;
class InvestmentEditor;
class StateContainer;
class Timer;
struct Currency;
struct Investment;

// Object names: "investment-form-dialog"; "investment-symbol" with
// "investment-symbol-hint", "investment-search-spinner" and
// "investment-symbol-error"; the matches box "investment-matches" of
// "investment-match" rows (their "investment-match-title" and
// "investment-match-subtitle"); "investment-no-match"; "investment-name";
// "investment-type"; the currency picker in "investment-currency";
// "investment-link-site"; "investment-quote-provider";
// "investment-divide-by-100"; "investment-auto-download";
// "investment-comment"; "investment-error"; "investment-cancel" and
// "investment-save".
class InvestmentFormDialog final : public QDialog {
 public:
  static constexpr std::chrono::milliseconds kSearchPause{400};
  static constexpr int kMatchRows = 8;
  static constexpr int kMatchesHeight = 220;

  // `container` outlives the dialog. Adding when `editing` is none.
  InvestmentFormDialog(StateContainer& container, std::optional<Investment> editing, QWidget* parent = nullptr);
  ~InvestmentFormDialog() override;

  [[nodiscard]] bool isEdit() const noexcept;
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  [[nodiscard]] bool searching() const noexcept { return searching_; }
  [[nodiscard]] const QString& quoteProvider() const noexcept;

 private:
  void onSymbolChanged(const QString& text);
  void runSearch(const QString& text);
  void pickMatch(const SymbolMatch& match);
  void redrawMatches();
  void rebuildCurrencyPicker();
  void selectProvider();
  void save();
  void setSaving(bool saving);
  void fail(const QString& words);

  StateContainer& container_;
  std::unique_ptr<InvestmentEditor> editor_;
  std::shared_ptr<Clock> clock_;

  bool saving_ = false;
  std::unique_ptr<Timer> searchTimer_;
  std::vector<SymbolMatch> matches_;
  bool searching_ = false;
  bool noMatch_ = false;
  // Only the newest search's answer is shown.
  std::uint64_t searchSerial_ = 0;
  // Set while the dialog itself writes the symbol field.
  bool settingSymbol_ = false;
  // The document's currencies, as last told.
  std::vector<Currency> currencyRows_;

  QWidget* body_ = nullptr;
  QLineEdit* symbol_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QLabel* symbolError_ = nullptr;
  QFrame* matchesBox_ = nullptr;
  QVBoxLayout* matchRows_ = nullptr;
  QLabel* noMatchLine_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* typeBox_ = nullptr;
  QWidget* currencyHolder_ = nullptr;
  CurrencyPickerField* currencyPicker_ = nullptr;
  QComboBox* linkSiteBox_ = nullptr;
  QComboBox* providerBox_ = nullptr;
  QCheckBox* divideBy100_ = nullptr;
  QCheckBox* autoDownload_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};

// Opens the dialog modal over `parent`, adding when `editing` is none; does
// not wait for it.
void showInvestmentDialog(StateContainer& container, QWidget* parent, std::optional<Investment> editing);

}  // namespace pv
