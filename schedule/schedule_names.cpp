#include "schedule/schedule_names.h"

#include <QPromise>

#include <exception>
#include <optional>
#include <vector>

#include "core/future_watch.h"
#include "database/access/accounts/accounts.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/schedules/schedules.h"
#include "database/engine/first_value.h"
#include "database/tables/accounts_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {
namespace {

// The names of the rows of a finished read by id; none for a failed one.
template <class Row>
std::map<qint64, QString> namesOf(const QFuture<std::vector<Row>>& read) {
  std::map<qint64, QString> names;
  if (!holdsValue(read)) return names;
  for (const Row& row : read.result()) names.emplace(row.id, row.name);
  return names;
}

}  // namespace

QString scheduleNoticeName(const ScheduledTransaction& schedule, const std::map<qint64, QString>& payees,
                           const std::map<qint64, QString>& accounts) {
  if (schedule.payeeId.has_value()) {
    if (const auto payee = payees.find(*schedule.payeeId); payee != payees.end()) {
      const QString name = payee->second.trimmed();
      if (!name.isEmpty()) return name;
    }
  }
  const QString comment = schedule.comment.trimmed();
  if (!comment.isEmpty()) return comment;
  const auto account = accounts.find(schedule.accountId);
  return account != accounts.end() ? account->second : QString();
}

QFuture<std::map<qint64, QString>> scheduleNamesInPortfolio(std::shared_ptr<AppDatabase> db, qint64 portfolioId) {
  auto promise = std::make_shared<QPromise<std::map<qint64, QString>>>();
  promise->start();
  QFuture<std::map<qint64, QString>> result = promise->future();
  using Schedules = QFuture<std::vector<ScheduledTransaction>>;
  whenFinished(firstValue(watchScheduledTransactions(*db, portfolioId)), [=](const Schedules& schedules) {
    using Payees = QFuture<std::vector<Payee>>;
    whenFinished(firstValue(watchAllPayeesInPortfolio(*db, portfolioId)), [=](const Payees& payees) {
      using Accounts = QFuture<std::vector<Account>>;
      whenFinished(firstValue(watchAccountsInPortfolio(*db, portfolioId)), [=](const Accounts& accounts) {
        if (const std::exception_ptr failure = failureOf(schedules)) {
          promise->setException(failure);
        } else if (holdsValue(schedules)) {
          const std::map<qint64, QString> payeeNames = namesOf(payees);
          const std::map<qint64, QString> accountNames = namesOf(accounts);
          std::map<qint64, QString> names;
          for (const ScheduledTransaction& schedule : schedules.result()) {
            names.emplace(schedule.id, scheduleNoticeName(schedule, payeeNames, accountNames));
          }
          promise->addResult(std::move(names));
        }
        promise->finish();
      });
    });
  });
  return result;
}

}  // namespace pv
