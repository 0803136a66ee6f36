#include "import/legacy/import_service.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/enums.h"
#include "core/error.h"
#include "core/world_currencies.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/investments.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/transactions/split_draft.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"
#include "import/legacy/legacy_xml.h"
#include "investments/investment_service.h"

namespace pv {

namespace {

std::optional<QString> nullWhenBlank(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<QString> noneWhenEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

template <class Id>
std::optional<qint64> mapped(const std::map<qint64, qint64>& ids, const std::optional<Id>& legacyId) {
  if (!legacyId) return std::nullopt;
  const auto found = ids.find(*legacyId);
  if (found == ids.end()) return std::nullopt;
  return found->second;
}

// A reference the mapping guarantees; its absence is a programming fault.
qint64 required(const std::map<qint64, qint64>& ids, qint64 legacyId, const char* what) {
  const auto found = ids.find(legacyId);
  if (found == ids.end()) throw StateError(std::string("the plan names an unknown ") + what + " " + std::to_string(legacyId));
  return found->second;
}

nlohmann::ordered_json countsJson(const CountMap& counts) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, n] : counts) object[key.toStdString()] = n;
  return object;
}

}  // namespace

std::optional<QString> legacyRowUid(const QString& legacyUid) {
  static const QRegularExpression kHex32(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
  static const QRegularExpression kGuid(QStringLiteral(
      "\\A(\\{)?([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})(\\})?\\z"));
  QStringView text(legacyUid);
  const bool braced = text.size() >= 2 && text.front() == u'{' && text.back() == u'}';
  if (braced) text = text.mid(1, text.size() - 2);
  if (kHex32.match(text.toString()).hasMatch()) return text.toString().toLower();
  const QRegularExpressionMatch guid = kGuid.match(text.toString());
  if (!guid.hasMatch() || guid.hasCaptured(1) || guid.hasCaptured(7)) return std::nullopt;
  QString hex;
  for (int part = 2; part <= 6; ++part) hex += guid.capturedView(part);
  return hex.toLower();
}

QString encodeImportReport(const ImportReport& report) {
  nlohmann::ordered_json stored = nlohmann::ordered_json::object();
  stored["imported"] = countsJson(report.importedCounts());
  stored["stashed"] = countsJson(report.stashedCounts());
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (const QString& warning : report.warnings()) warnings.push_back(warning.toStdString());
  stored["warnings"] = std::move(warnings);
  return QString::fromStdString(stored.dump());
}

// One write of a plan, inside the caller's transaction: the legacy ids met
// so far and the edit stamp of each table.
class ImportService::Run {
 public:
  Run(AppDatabase& db, TransactionContext& tx, std::map<QString, std::set<QString>>& takenUids)
      : db_(db), tx_(tx), connection_(tx.connection()), takenUids_(takenUids) {}

  void write(const ImportPlan& plan) {
    writeCurrencies(plan);
    writeDocumentSettings(plan);
    writeGroupsAndBanks(plan);
    writeAccounts(plan);
    writeCategoriesPayeesAndTags(plan);
    writeTransactions(plan);
    writeBills(plan);
    writeRates(plan);
    writeInvestments(plan);
    writeTrades(plan);
    for (const PlanBudgetLimitEntry& limit : plan.budgetLimits) {
      upsertBudgetLimitHistory(db_, tx_,
                               BudgetLimitHistoryCompanion::insert(required(categories_, limit.categoryLegacyId, "category"),
                                                                   limit.month, limit.limit));
    }
    db_.setSetting(tx_, QString(settingKeys::kLegacyImportPayload), plan.stashPayload);
    db_.setSetting(tx_, QString(settingKeys::kLegacyImportReaderVersion), QStringLiteral("2"));
    db_.setSetting(tx_, QString(settingKeys::kLegacyImportReport), encodeImportReport(plan.report));
  }

 private:
  // The plan's uid for a new row of `table` when it reads as one and no
  // earlier row of the table took it in this run.
  std::optional<QString> uid(const std::optional<QString>& planUid, const QString& table) {
    if (!planUid) return std::nullopt;
    std::optional<QString> rowUid = legacyRowUid(*planUid);
    if (!rowUid || !takenUids_[table].insert(*rowUid).second) return std::nullopt;
    return rowUid;
  }

  // Leaves the uid slot to the client default when there is none.
  template <class Companion>
  static void setUid(Companion& row, const std::optional<QString>& uid) {
    if (uid) row.uid = uid;
  }

  std::optional<StoredMoment> stamp(const TableBase& table) {
    return StoredMoment(db_.editStamp(tx_, table));
  }

  void writeCurrencies(const ImportPlan& plan) {
    const CurrenciesTable& table = db_.currencies();
    for (const PlanCurrency& currency : plan.currencies) {
      if (const std::optional<qint64> existing = lowestCurrencyIdWithCode(db_, tx_, currency.code)) {
        currencies_[currency.legacyId] = *existing;
        continue;
      }
      CurrenciesCompanion row{.code = currency.code,
                              .name = currency.name,
                              .symbol = currency.symbol,
                              .decimalPlaces = static_cast<qint64>(minorUnitDigitsOf(currency.code))};
      setUid(row, uid(currency.uid, table.sqlName()));
      currencies_[currency.legacyId] = table.insert(connection_, row);
    }
  }

  void writeDocumentSettings(const ImportPlan& plan) {
    if (const std::optional<qint64> base = mapped(currencies_, plan.baseCurrencyLegacyId)) {
      const std::optional<QString> stored = db_.getSetting(tx_, QString(settingKeys::kDefaultCurrencyId));
      bool whole = false;
      if (stored) (void)stored->toLongLong(&whole);
      if (!whole) db_.setSetting(tx_, QString(settingKeys::kDefaultCurrencyId), QString::number(*base));
    }
    if (plan.fiscalYearMonth && plan.fiscalYearDay) {
      const QString key = QString::fromLatin1(kFiscalYearStartSetting);
      if (!db_.getSetting(tx_, key)) {
        db_.setSetting(tx_, key, FiscalYearStart::clamped(*plan.fiscalYearMonth, *plan.fiscalYearDay).stored());
      }
    }
  }

  void writeGroupsAndBanks(const ImportPlan& plan) {
    if (!plan.accountGroups.empty()) {
      const AccountGroupsTable& table = db_.accountGroups();
      const std::optional<StoredMoment> at = stamp(table);
      for (const PlanAccountGroup& group : plan.accountGroups) {
        AccountGroupsCompanion row{.name = group.name, .sortOrder = static_cast<qint64>(group.sortOrder), .updatedAt = at};
        setUid(row, uid(group.uid, table.sqlName()));
        groups_[group.legacyId] = table.insert(connection_, row);
      }
    }
    if (!plan.banks.empty()) {
      const BanksTable& table = db_.banks();
      const std::optional<StoredMoment> at = stamp(table);
      for (const PlanBank& bank : plan.banks) {
        BanksCompanion row{.name = bank.name,
                           .address = bank.address,
                           .phone = bank.phone,
                           .website = bank.website,
                           .comment = nullWhenBlank(bank.comment),
                           .bankNumber = nullWhenBlank(bank.bankNumber),
                           .swiftCode = nullWhenBlank(bank.swiftCode),
                           .transferCode = nullWhenBlank(bank.transferCode),
                           .updatedAt = at};
        setUid(row, uid(bank.uid, table.sqlName()));
        banks_[bank.legacyId] = table.insert(connection_, row);
      }
    }
  }

  void writeAccounts(const ImportPlan& plan) {
    if (plan.accounts.empty()) return;
    const AccountsTable& table = db_.accounts();
    const std::optional<StoredMoment> at = stamp(table);
    const QString hidePrefix(settingKeys::kHideReconciledPrefix);
    for (const PlanAccount& account : plan.accounts) {
      AccountsCompanion row{.name = account.name,
                            .groupId = mapped(groups_, account.groupLegacyId),
                            .currencyId = mapped(currencies_, account.currencyLegacyId),
                            .bankId = mapped(banks_, account.bankLegacyId),
                            .initialBalance = account.initialBalance,
                            .number = account.number,
                            .isClosed = account.closed,
                            .comment = account.comment,
                            .balanceLimit = account.limit,
                            .apr = account.apr,
                            .sortOrder = static_cast<qint64>(account.sortOrder),
                            .updatedAt = at};
      setUid(row, uid(account.uid, table.sqlName()));
      const qint64 id = table.insert(connection_, row);
      accounts_[account.legacyId] = id;
      if (account.hideReconciled) {
        if (const std::optional<QString> written = uidOf(u"SELECT uid FROM accounts WHERE id = ?", id)) {
          db_.setSetting(tx_, hidePrefix + *written, QStringLiteral("true"));
        }
      }
    }
  }

  std::optional<QString> uidOf(QStringView sql, qint64 id) {
    CachedStatement select = connection_.prepareCached(sql);
    select->bind(1, SqlValue(id));
    if (!select->step() || select->row().isNull(0)) return std::nullopt;
    return select->row().text(0);
  }

  void writeCategoriesPayeesAndTags(const ImportPlan& plan) {
    if (!plan.categories.empty()) {
      const CategoriesTable& table = db_.categories();
      const std::optional<StoredMoment> at = stamp(table);
      for (const PlanCategory& category : plan.categories) {
        CategoriesCompanion row{.name = category.name,
                                .budgetLimit = category.budgetLimit,
                                .budgetPeriod = category.budgetPeriod,
                                .notes = nullWhenBlank(category.comment),
                                .code = nullWhenBlank(category.code),
                                .vat = category.vat.isZero() ? std::nullopt : std::optional<Decimal>(category.vat),
                                .updatedAt = at};
        setUid(row, uid(category.uid, table.sqlName()));
        categories_[category.legacyId] = table.insert(connection_, row);
      }
    }
    if (!plan.payees.empty()) {
      const PayeesTable& table = db_.payees();
      const std::optional<StoredMoment> at = stamp(table);
      for (const PlanPayee& payee : plan.payees) {
        PayeesCompanion row{.name = payee.name,
                            .isActive = payee.isActive,
                            .comment = payee.comment,
                            .defaultCategoryId = mapped(categories_, payee.defaultCategoryLegacyId),
                            .street = nullWhenBlank(payee.street),
                            .city = nullWhenBlank(payee.city),
                            .state = nullWhenBlank(payee.state),
                            .zip = nullWhenBlank(payee.zip),
                            .country = nullWhenBlank(payee.country),
                            .homePhone = nullWhenBlank(payee.homePhone),
                            .workPhone = nullWhenBlank(payee.workPhone),
                            .mobilePhone = nullWhenBlank(payee.mobilePhone),
                            .email = nullWhenBlank(payee.email),
                            .website = nullWhenBlank(payee.website),
                            .updatedAt = at};
        setUid(row, uid(payee.uid, table.sqlName()));
        payees_[payee.legacyId] = table.insert(connection_, row);
      }
    }
    if (!plan.tags.empty()) {
      const TagsTable& table = db_.tags();
      const std::optional<StoredMoment> at = stamp(table);
      for (const PlanTag& tag : plan.tags) {
        TagsCompanion row{.name = tag.name, .color = tag.color, .updatedAt = at};
        setUid(row, uid(tag.uid, table.sqlName()));
        tags_[tag.legacyId] = table.insert(connection_, row);
      }
    }
  }

  void writeTransactions(const ImportPlan& plan) {
    if (plan.transactions.empty()) return;
    const TransactionsTable& table = db_.transactions();
    const TransactionSplitsTable& splits = db_.transactionSplits();
    const TransactionTagsTable& links = db_.transactionTags();
    const std::optional<StoredMoment> at = stamp(table);
    for (const PlanTransaction& t : plan.transactions) {
      TransactionsCompanion row{
          .accountId = required(accounts_, t.accountLegacyId, "account"),
          .date = t.date,
          .type = static_cast<qint64>(t.type),
          .state = static_cast<qint64>(t.state),
          .payeeId = mapped(payees_, t.payeeLegacyId),
          .categoryId = mapped(categories_, t.categoryLegacyId),
          .amount = t.amount,
          .number = t.number,
          .comment = t.comment,
          .transferNumber = nullWhenBlank(t.transferNumber),
          .transferAccountId = mapped(accounts_, t.transferAccountLegacyId),
          .transferAmount = t.transferAmount,
          .transferState = t.transferState ? std::optional<qint64>(*t.transferState) : std::nullopt,
          .updatedAt = at};
      setUid(row, uid(t.uid, table.sqlName()));
      const qint64 id = table.insert(connection_, row);
      for (const PlanSplit& split : t.splits) {
        splits.insert(connection_, TransactionSplitsCompanion{.transactionId = id,
                                                              .categoryId = mapped(categories_, split.categoryLegacyId),
                                                              .transferAccountId = mapped(accounts_, split.transferAccountLegacyId),
                                                              .amount = split.amount,
                                                              .comment = split.comment});
      }
      for (const qint64 tag : t.tagLegacyIds) {
        if (const std::optional<qint64> tagId = mapped(tags_, std::optional<qint64>(tag))) {
          links.insert(connection_, TransactionTagsCompanion{.transactionId = id, .tagId = *tagId});
        }
      }
    }
  }

  void writeBills(const ImportPlan& plan) {
    if (plan.bills.empty()) return;
    const qint64 portfolio = ensureMainPortfolio(db_, tx_);
    const ScheduledTransactionsTable& table = db_.scheduledTransactions();
    const std::optional<StoredMoment> at = stamp(table);
    for (const PlanBill& bill : plan.bills) {
      const std::optional<qint64> account = mapped(accounts_, std::optional<qint64>(bill.accountLegacyId));
      if (!account) continue;
      std::vector<SplitDraft> lines;
      lines.reserve(bill.splits.size());
      for (const PlanSplit& split : bill.splits) {
        lines.push_back({.categoryId = mapped(categories_, split.categoryLegacyId),
                         .transferAccountId = mapped(accounts_, split.transferAccountLegacyId),
                         .amount = split.amount,
                         .comment = split.comment,
                         .amountExpression = noneWhenEmpty(split.amountFormula),
                         .transferAmountExpression = noneWhenEmpty(split.transferAmountFormula)});
      }
      std::vector<qint64> tagIds;
      for (const qint64 tag : bill.tagLegacyIds) {
        if (const std::optional<qint64> tagId = mapped(tags_, std::optional<qint64>(tag))) tagIds.push_back(*tagId);
      }
      ScheduledTransactionsCompanion row{.portfolioId = portfolio,
                                         .accountId = *account,
                                         .type = static_cast<qint64>(bill.type),
                                         .amount = bill.amount,
                                         .payeeId = mapped(payees_, bill.payeeLegacyId),
                                         .categoryId = mapped(categories_, bill.categoryLegacyId),
                                         .transferAccountId = mapped(accounts_, bill.transferAccountLegacyId),
                                         .transferAmount = bill.transferAmount,
                                         .comment = bill.comment,
                                         .frequencyCode = static_cast<qint64>(bill.frequency),
                                         .anchorDate = bill.nextDate,
                                         .nextDate = bill.nextDate,
                                         .remainingPayments = bill.paymentsLeft,
                                         .automatic = bill.automatic,
                                         .reminderLeadDays = bill.leadDays,
                                         .children = encodeScheduleLines(db_, tx_, lines, tagIds),
                                         .updatedAt = at,
                                         .amountExpression = bill.amountFormula,
                                         .transferAmountExpression = bill.transferAmountFormula};
      (void)table.insert(connection_, row);
    }
  }

  void writeRates(const ImportPlan& plan) {
    const QString table = db_.exchangeRates().sqlName();
    for (const PlanExchangeRate& rate : plan.exchangeRates) {
      ExchangeRatesCompanion row = ExchangeRatesCompanion::insert(
          required(currencies_, rate.fromCurrencyLegacyId, "currency"),
          required(currencies_, rate.toCurrencyLegacyId, "currency"), rate.date, rate.rate);
      setUid(row, uid(rate.uid, table));
      upsertExchangeRate(db_, tx_, row);
    }
  }

  void writeInvestments(const ImportPlan& plan) {
    if (plan.investments.empty()) return;
    const InvestmentsTable& table = db_.investments();
    const std::optional<StoredMoment> at = stamp(table);
    for (const PlanInvestment& investment : plan.investments) {
      InvestmentsCompanion row{.symbol = investment.symbol,
                               .name = investment.name,
                               .type = static_cast<qint64>(investment.type),
                               .currencyId = mapped(currencies_, investment.currencyLegacyId),
                               .comment = investment.comment,
                               .quoteProvider = investment.quoteProvider,
                               .divideBy100 = investment.divideBy100,
                               .autoDownload = investment.autoDownload,
                               .updatedAt = at};
      setUid(row, uid(investment.uid, table.sqlName()));
      const qint64 id = table.insert(connection_, row);
      investments_[investment.legacyId] = id;
      symbols_[id] = investment.symbol;
      for (const PlanInvestmentPrice& price : investment.prices) {
        upsertInvestmentPrice(db_, tx_,
                              InvestmentPricesCompanion{.investmentId = id,
                                                        .date = price.date,
                                                        .price = price.price,
                                                        .change = price.change,
                                                        .open = price.open,
                                                        .volume = price.volume,
                                                        .pe = price.pe,
                                                        .eps = price.eps,
                                                        .divYield = price.divYield,
                                                        .week52Low = price.week52Low,
                                                        .week52High = price.week52High});
      }
    }
  }

  void writeTrades(const ImportPlan& plan) {
    if (plan.investmentTransactions.empty()) return;
    InvestmentService trades(db_);
    for (const PlanInvestmentTransaction& trade : plan.investmentTransactions) {
      const qint64 investment = required(investments_, trade.investmentLegacyId, "investment");
      const qint64 account = required(accounts_, trade.accountLegacyId, "account");
      const auto type = fromCode<InvestmentTransactionType>(trade.type);
      const TradeCashPlan cash =
          trades.planCash(tx_, account, trade.commission, trade.count, trade.dividend, investment, trade.price, type);
      std::optional<Decimal> cashAmount;
      if (cash.cross && !cash.cashEffect.isZero()) cashAmount = cash.convertedCash.value_or(cash.cashEffect.abs());
      const bool positive = cashAmount && cashAmount->rounded(cash.cashDecimalPlaces.value_or(2)) > Decimal();
      const auto symbol = symbols_.find(investment);
      (void)trades.addInvestmentTransaction(
          tx_, account, trade.date, investment, symbol == symbols_.end() ? QString() : symbol->second, type,
          TradeFigures{.count = trade.count,
                       .price = trade.price,
                       .commission = trade.commission,
                       .dividend = trade.dividend,
                       .cashAmount = positive ? cashAmount : std::nullopt,
                       .allowUnconverted = cashAmount.has_value() && !positive});
    }
  }

  AppDatabase& db_;
  TransactionContext& tx_;
  Connection& connection_;
  std::map<QString, std::set<QString>>& takenUids_;
  std::map<qint64, qint64> currencies_, groups_, banks_, accounts_, categories_, payees_, tags_, investments_;
  std::map<qint64, QString> symbols_;
};

QFuture<bool> ImportService::isEmptyDocument() {
  return db_.transaction<bool>([this](TransactionContext& tx) { return isEmptyDocument(tx); });
}

bool ImportService::isEmptyDocument(TransactionContext& tx) {
  Statement select = tx.connection().prepare(std::string_view("SELECT EXISTS (SELECT 1 FROM accounts)"));
  (void)select.step();
  return select.row().integer(0) == 0;
}

QFuture<ImportResult> ImportService::run(std::shared_ptr<const ImportPlan> plan) {
  if (!plan) throw ArgumentError("plan", "must not be null");
  return db_.transaction<ImportResult>([this, plan = std::move(plan)](TransactionContext& tx) { return run(tx, *plan); });
}

ImportResult ImportService::run(TransactionContext& tx, const ImportPlan& plan) {
  if (!isEmptyDocument(tx)) return ImportResult{false, QString::fromUtf8(kImportNeedsEmptyDocument), std::nullopt};
  takenUids_.clear();
  tx.transaction([&](TransactionContext& inner) { Run(db_, inner, takenUids_).write(plan); });
  return ImportResult{true, std::nullopt, plan.report};
}

ImportPlan parseLegacyExport(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && (text.at(first).isSpace() || text.at(first) == QChar(0xFEFF))) ++first;
  const bool xml = first < text.size() && text.at(first) == u'<';
  return mapLegacyDocument(xml ? readLegacyXml(text) : readLegacyJson(text), {}, text);
}

const ComputedProvider<std::shared_ptr<ImportService>> importServiceProvider(
    QStringLiteral("importServiceProvider"), [](Ref& ref) -> std::shared_ptr<ImportService> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return nullptr;
      return std::make_shared<ImportService>(*db);
    });

}  // namespace pv
