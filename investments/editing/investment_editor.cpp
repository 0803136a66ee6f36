#include "investments/editing/investment_editor.h"

#include <exception>
#include <utility>

#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/investments.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/tables/currencies_table.h"

namespace pv {
namespace {

InvestmentEditRefused refusedWith(const std::exception_ptr& failure) {
  return InvestmentEditRefused{{}, classifyFault(failure).message()};
}

}  // namespace

InvestmentEditor::InvestmentEditor(std::optional<Investment> editing, QString startingProvider,
                                   std::function<AppDatabase*()> database)
    : editing_(std::move(editing)), database_(std::move(database)), guard_(std::make_unique<QObject>()) {
  fields_.quoteProvider = std::move(startingProvider);
  if (!editing_) return;
  fields_.symbol = editing_->symbol;
  fields_.name = editing_->name;
  fields_.type = fromCode<InvestmentType>(static_cast<int>(editing_->type));
  fields_.currencyId = editing_->currencyId;
  fields_.exchange = editing_->exchange;
  fields_.linkSite = editing_->linkSite;
  fields_.divideBy100 = editing_->divideBy100;
  fields_.autoDownload = editing_->autoDownload;
  fields_.comment = editing_->comment;
}

InvestmentEditor::~InvestmentEditor() = default;

void InvestmentEditor::chooseProvider(const QString& id) {
  fields_.quoteProvider = id;
  fields_.providerTouched = true;
}

void InvestmentEditor::takeMatch(const QString& symbol, const QString& name, const QString& exchange,
                                 const QString& source) {
  fields_.symbol = symbol;
  if (fields_.name.trimmed().isEmpty()) fields_.name = name;
  if (!source.isEmpty()) chooseProvider(source);
  fields_.exchange = exchange;
}

QString InvestmentEditor::shownCurrencyCode(const std::vector<Currency>& currencies) const {
  if (fields_.pickedCurrencyCode) return *fields_.pickedCurrencyCode;
  if (fields_.currencyId) {
    for (const Currency& currency : currencies) {
      if (currency.id == *fields_.currencyId) return currency.code;
    }
  }
  return QString();
}

InvestmentFieldErrors InvestmentEditor::validate() const {
  const QString field = QStringLiteral("symbol");
  return {Validate::text(fields_.symbol, field, QStringLiteral("Symbol")).messageFor(field)};
}

QFuture<InvestmentEditResult> InvestmentEditor::save() {
  const InvestmentFieldErrors errors = validate();
  if (!errors.ok()) return QtFuture::makeReadyFuture<InvestmentEditResult>(InvestmentEditRefused{errors, {}});
  AppDatabase* const db = database_ ? database_() : nullptr;
  if (db == nullptr) {
    return QtFuture::makeReadyFuture<InvestmentEditResult>(
        refusedWith(std::make_exception_ptr(Error("no open document"))));
  }

  InvestmentsCompanion values;
  values.name = fields_.name.trimmed();
  values.type = static_cast<qint64>(code(fields_.type));
  values.currencyId = fields_.currencyId;
  values.exchange = fields_.exchange;
  values.linkSite = fields_.linkSite;
  values.comment = fields_.comment.trimmed();
  values.divideBy100 = fields_.divideBy100;
  values.autoDownload = fields_.autoDownload;
  // An untouched menu writes the stored text back, even one naming no provider.
  values.quoteProvider = isEdit() && !fields_.providerTouched ? editing_->quoteProvider : fields_.quoteProvider;
  const QString symbol = fields_.symbol.trimmed().toUpper();
  std::optional<QString> currencyCode = fields_.pickedCurrencyCode;
  if (currencyCode && currencyCode->isEmpty()) {
    values.currencyId = std::optional<qint64>();
    currencyCode.reset();
  }
  const std::optional<qint64> editedId = isEdit() ? std::optional<qint64>(editing_->id) : std::nullopt;

  // The currency a new code needs and the investment are written together.
  QFuture<qint64> written = db->transaction<qint64>(
      [db, values = std::move(values), symbol, currencyCode, editedId](TransactionContext& tx) mutable {
        if (currencyCode) values.currencyId = std::optional<qint64>(findOrCreateCurrency(*db, tx, *currencyCode));
        if (editedId) {
          values.symbol = symbol;
          updateInvestment(*db, tx, *editedId, values);
          return *editedId;
        }
        return addInvestment(*db, tx, InvestmentsCompanion::insert(symbol, values));
      });
  return continueOn(guard_.get(), std::move(written), [](const QFuture<qint64>& done) -> InvestmentEditResult {
    if (const std::exception_ptr failure = failureOf(done)) return refusedWith(failure);
    // A write dropped with its document saved nothing.
    if (!holdsValue(done)) return refusedWith(std::make_exception_ptr(Error("no open document")));
    return InvestmentSaved{done.result()};
  });
}

}  // namespace pv
