#include "bench/document_generator.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/enums.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/schema/schedule_children.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

struct References {
  qint64 usd = 0;
  qint64 eur = 0;
  std::vector<qint64> accounts;
  std::vector<QString> accountUids;
  std::vector<qint64> payees;
  std::vector<qint64> categories;
  std::vector<QString> categoryUids;
  std::vector<qint64> tags;
  std::vector<QString> tagUids;
  std::vector<qint64> investments;
};

class Generator {
 public:
  Generator(AppDatabase& db, const DocumentShape& shape) : db_(db), shape_(shape), random_(shape.seed) {}

  GeneratedDocument run() {
    writeReferences();
    writeTransactions();
    writeSchedules();
    writeInvestments();
    return counts_;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <class T>
  const T& any(const std::vector<T>& values) {
    return values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))];
  }
  QString newUid() const { return db_.clientDefaults().newUid(); }

  // Runs write(tx, i) for i in [0, total), a batch per transaction.
  template <class Write>
  void inBatches(qint64 total, const Write& write) {
    const qint64 step = std::max(1, shape_.rowsPerTransaction);
    for (qint64 start = 0; start < total; start += step) {
      const qint64 end = std::min(total, start + step);
      db_.transaction<void>([&](TransactionContext& tx) {
           for (qint64 i = start; i < end; ++i) write(tx, i);
         })
          .waitForFinished();
    }
  }

  void writeReferences() {
    db_.transaction<void>([this](TransactionContext& tx) {
         Connection& c = tx.connection();
         // A new document already holds the portfolio "Main" and its uid.
         refs_.usd =
             db_.currencies().insert(c, CurrenciesCompanion::insert(QStringLiteral("USD"), QStringLiteral("US Dollar"),
                                                                    {.symbol = QStringLiteral("$")}));
         refs_.eur =
             db_.currencies().insert(c, CurrenciesCompanion::insert(QStringLiteral("EUR"), QStringLiteral("Euro"),
                                                                    {.symbol = QStringLiteral("€")}));

         for (int i = 0; i < shape_.accounts; ++i) {
           const QString uid = newUid();
           const qint64 type = i % 5;  // checking, savings, credit, cash, investment
           refs_.accounts.push_back(db_.accounts().insert(
               c, AccountsCompanion::insert(QStringLiteral("Account %1").arg(i + 1),
                                            {.currencyId = std::optional<qint64>(i % 6 == 5 ? refs_.eur : refs_.usd),
                                             .initialBalance = Decimal::fromUnscaled(pick(0, 500'000), 2),
                                             .number = QStringLiteral("%1").arg(10'000'000 + i),
                                             .sortOrder = i,
                                             .uid = std::optional<QString>(uid),
                                             .accountType = std::optional<qint64>(type)})));
           refs_.accountUids.push_back(uid);
         }
         for (int i = 0; i < shape_.categories; ++i) {
           const QString uid = newUid();
           refs_.categories.push_back(db_.categories().insert(
               c, CategoriesCompanion::insert(
                      QStringLiteral("Category %1").arg(i + 1),
                      {.budgetLimit = Decimal::fromUnscaled(i % 3 == 0 ? pick(5'000, 80'000) : 0, 2),
                       .uid = std::optional<QString>(uid)})));
           refs_.categoryUids.push_back(uid);
         }
         for (int i = 0; i < shape_.payees; ++i) {
           refs_.payees.push_back(db_.payees().insert(
               c, PayeesCompanion::insert(QStringLiteral("Payee %1").arg(i + 1),
                                          {.defaultCategoryId = std::optional<qint64>(any(refs_.categories)),
                                           .city = std::optional<QString>(QStringLiteral("Springfield"))})));
         }
         for (int i = 0; i < shape_.tags; ++i) {
           const QString uid = newUid();
           refs_.tags.push_back(db_.tags().insert(
               c, TagsCompanion::insert(QStringLiteral("Tag %1").arg(i + 1), {.uid = std::optional<QString>(uid)})));
           refs_.tagUids.push_back(uid);
         }
       })
        .waitForFinished();
  }

  QDate dayOf(qint64 index, qint64 total) const {
    return shape_.firstDay.addDays(total <= 0 ? 0 : index * shape_.days / total);
  }

  void writeTransactions() {
    const qint64 total = shape_.transactions;
    inBatches(total, [&](TransactionContext& tx, qint64 i) {
      Connection& c = tx.connection();
      const qint64 account = any(refs_.accounts);
      const bool split = shape_.splitEveryNth > 0 && i % shape_.splitEveryNth == 1;
      const bool transfer = !split && i % 25 == 3;
      const Decimal amount = Decimal::fromUnscaled(pick(-60'000, 20'000) + (i % 30 == 0 ? 350'000 : 0), 2);
      TransactionsCompanion row = TransactionsCompanion::insert(
          account, dayOf(i, total),
          code(transfer              ? TransactionType::transfer
               : amount.isNegative() ? TransactionType::withdrawal
                                     : TransactionType::deposit),
          amount,
          {.state = i < total - 300 ? code(TransactionState::reconciled) : code(TransactionState::uncleared),
           .payeeId = transfer ? std::optional<qint64>() : std::optional<qint64>(any(refs_.payees)),
           .categoryId = split || transfer ? std::optional<qint64>() : std::optional<qint64>(any(refs_.categories)),
           .number = i % 7 == 0 ? QString::number(1000 + i) : QString(),
           .comment = i % 3 == 0 ? QStringLiteral("Memo %1").arg(i) : QString()});
      if (transfer) {
        qint64 other = any(refs_.accounts);
        if (other == account)
          other = refs_.accounts.front() == account ? refs_.accounts.back() : refs_.accounts.front();
        row.transferAccountId = std::optional<qint64>(other);
        row.transferAmount = std::optional<Decimal>(-amount);
      }
      const qint64 id = db_.transactions().insert(c, row);
      ++counts_.transactions;

      if (split) {
        const int lines = pick(2, 4);
        Decimal rest = amount;
        for (int line = 0; line < lines; ++line) {
          const Decimal part = line + 1 == lines ? rest : Decimal::fromUnscaled(pick(-20'000, 5'000), 2);
          rest -= part;
          (void)db_.transactionSplits().insert(
              c, TransactionSplitsCompanion{.transactionId = id,
                                            .categoryId = std::optional<qint64>(any(refs_.categories)),
                                            .amount = part,
                                            .comment = line == 0 ? QStringLiteral("first line") : QString()});
          ++counts_.splits;
        }
      }
      if (shape_.taggedEveryNth > 0 && i % shape_.taggedEveryNth == 2 && !refs_.tags.empty()) {
        const qint64 first = any(refs_.tags);
        (void)db_.transactionTags().insert(c, TransactionTagsCompanion::insert(id, first));
        ++counts_.transactionTags;
        const qint64 second = any(refs_.tags);
        if (i % 2 == 0 && second != first) {
          (void)db_.transactionTags().insert(c, TransactionTagsCompanion::insert(id, second));
          ++counts_.transactionTags;
        }
      }
    });
  }

  void writeSchedules() {
    inBatches(shape_.schedules, [&](TransactionContext& tx, qint64 i) {
      const QDate anchor = shape_.firstDay.addDays(pick(0, shape_.days));
      ScheduledTransactionsCompanion row = ScheduledTransactionsCompanion::insert(
          // Stored positive, as the schedule form saves it: the type says which way it goes.
          any(refs_.accounts), code(TransactionType::withdrawal), Decimal::fromUnscaled(pick(1'000, 250'000), 2),
          pick(1, 14), anchor, anchor.addMonths(1),
          {.payeeId = std::optional<qint64>(any(refs_.payees)), .comment = QStringLiteral("Schedule %1").arg(i + 1)});
      if (i % 3 == 0) {
        ScheduleChildren children;
        for (int line = 0; line < 2; ++line) {
          ScheduleChildLine child;
          child.amount = Decimal::fromUnscaled(-pick(500, 50'000), 2);
          child.categoryUid = any(refs_.categoryUids);
          if (line == 1 && i % 2 == 0) child.transferAccountUid = any(refs_.accountUids);
          children.lines.push_back(std::move(child));
        }
        children.tagUids.push_back(any(refs_.tagUids));
        row.children = writeScheduleChildren(children);
      } else {
        row.categoryId = std::optional<qint64>(any(refs_.categories));
      }
      (void)db_.scheduledTransactions().insert(tx.connection(), row);
      ++counts_.schedules;
    });
  }

  void writeInvestments() {
    const qint64 brokerage = refs_.accounts.size() > 4 ? refs_.accounts[4] : refs_.accounts.front();
    db_.transaction<void>([&](TransactionContext& tx) {
         for (int i = 0; i < shape_.investments; ++i) {
           refs_.investments.push_back(db_.investments().insert(
               tx.connection(), InvestmentsCompanion::insert(QStringLiteral("SYM%1").arg(i + 1),
                                                             {.name = QStringLiteral("Investment %1").arg(i + 1),
                                                              .type = code(InvestmentType::stock),
                                                              .currencyId = std::optional<qint64>(refs_.usd),
                                                              .quoteProvider = QStringLiteral("bench")})));
         }
       })
        .waitForFinished();

    // A random walk per investment, in millionths.
    std::vector<double> price(refs_.investments.size());
    for (double& p : price) p = pick(5, 400);
    const qint64 perInvestment = shape_.pricesPerInvestment;
    const qint64 count = static_cast<qint64>(refs_.investments.size()) * perInvestment;
    std::normal_distribution<double> move(0.0003, 0.015);
    inBatches(count, [&](TransactionContext& tx, qint64 k) {
      const std::size_t investment = static_cast<std::size_t>(k / perInvestment);
      const qint64 day = k % perInvestment;
      price[investment] = std::max(0.01, price[investment] * (1.0 + move(random_)));
      const auto micros = static_cast<std::int64_t>(std::llround(price[investment] * 1e6));
      (void)db_.investmentPrices().insert(
          tx.connection(), InvestmentPricesCompanion::insert(
                               refs_.investments[investment], shape_.firstDay.addDays(day),
                               Decimal::fromUnscaled(micros, 6), {.volume = Decimal(pick(1'000, 5'000'000))}));
      ++counts_.prices;
    });

    inBatches(static_cast<qint64>(refs_.investments.size()) * shape_.tradesPerInvestment, [&](TransactionContext& tx,
                                                                                              qint64 k) {
      const std::size_t investment = static_cast<std::size_t>(k / std::max(1, shape_.tradesPerInvestment));
      (void)db_.investmentTransactions().insert(
          tx.connection(), InvestmentTransactionsCompanion::insert(
                               refs_.investments[investment], brokerage, shape_.firstDay.addDays(pick(0, shape_.days)),
                               code(k % 4 == 3 ? InvestmentTransactionType::sell : InvestmentTransactionType::buy),
                               {.count = Decimal(pick(1, 200)),
                                .price = Decimal::fromUnscaled(pick(500, 40'000), 2),
                                .commission = Decimal::fromUnscaled(995, 2)}));
    });
  }

  AppDatabase& db_;
  const DocumentShape& shape_;
  std::mt19937 random_;
  References refs_;
  GeneratedDocument counts_;
};

}  // namespace

GeneratedDocument generateDocument(AppDatabase& db, const DocumentShape& shape) { return Generator(db, shape).run(); }

}  // namespace pv
