// The investment form without its widgets: one security's fields as values,
// opened from a stored row or with a new one's defaults, the symbol's check
// in the words the form shows, and the save, which writes a new currency
// code and the investment in one database transaction. UI thread only; the
// save's future finishes on the thread the editor was made on.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/enums.h"
#include "database/tables/investments_table.h"

namespace pv {

class AppDatabase;
struct Currency;

struct InvestmentFields {
  QString symbol{};
  QString name{};
  InvestmentType type = InvestmentType::stock;
  std::optional<qint64> currencyId{};           // as stored
  std::optional<QString> pickedCurrencyCode{};  // chosen on the form; empty: same as the account
  QString exchange{};
  QString linkSite{};                           // empty: the Settings default
  QString quoteProvider{};                      // empty: none, manual only
  bool providerTouched = false;
  bool divideBy100 = false;
  bool autoDownload = true;
  QString comment{};
};

// The words under each field after a check; none where the field passes.
struct InvestmentFieldErrors {
  std::optional<QString> symbol{};

  [[nodiscard]] bool ok() const { return !symbol.has_value(); }
};

struct InvestmentSaved {
  qint64 id = 0;
};

// Nothing was written: the fields failed their checks (their words are in
// `fields`, `words` is empty), or the document was closed or refused the
// write (`words` says so).
struct InvestmentEditRefused {
  InvestmentFieldErrors fields{};
  QString words{};
};

using InvestmentEditResult = std::variant<InvestmentSaved, InvestmentEditRefused>;

class InvestmentEditor {
 public:
  // Adding when `editing` is none. `startingProvider` is the provider the
  // menu shows first (see startingQuoteProvider). `database` gives the open
  // document, null for none.
  InvestmentEditor(std::optional<Investment> editing, QString startingProvider,
                   std::function<AppDatabase*()> database);
  ~InvestmentEditor();
  InvestmentEditor(const InvestmentEditor&) = delete;
  InvestmentEditor& operator=(const InvestmentEditor&) = delete;

  [[nodiscard]] bool isEdit() const noexcept { return editing_.has_value(); }
  [[nodiscard]] const std::optional<Investment>& stored() const noexcept { return editing_; }
  [[nodiscard]] InvestmentFields& fields() noexcept { return fields_; }
  [[nodiscard]] const InvestmentFields& fields() const noexcept { return fields_; }

  // The provider chosen on the menu; from then on it is what a save writes.
  void chooseProvider(const QString& id);
  // A search match picked: its symbol, its name when none is typed, its
  // exchange, and the provider that found it when it says which.
  void takeMatch(const QString& symbol, const QString& name, const QString& exchange, const QString& source);
  // The code the currency picker shows: the one picked, else the stored
  // currency's among `currencies`, else empty.
  [[nodiscard]] QString shownCurrencyCode(const std::vector<Currency>& currencies) const;

  [[nodiscard]] InvestmentFieldErrors validate() const;
  // Checks the fields, then adds or updates the investment (upper-cased,
  // trimmed symbol) with the currency a new code needs, in one transaction.
  // Never fails; finishes on the editor's thread.
  [[nodiscard]] QFuture<InvestmentEditResult> save();

 private:
  std::optional<Investment> editing_;
  std::function<AppDatabase*()> database_;
  InvestmentFields fields_;
  // Continuations end with the editor.
  std::unique_ptr<QObject> guard_;
};

}  // namespace pv
