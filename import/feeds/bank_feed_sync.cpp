#include "import/feeds/bank_feed_sync.h"

#include <QCoreApplication>
#include <QPromise>

#include <utility>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "import/statements/bank_feed_import_service.h"

namespace pv {
namespace {

struct ImportRun {
  std::shared_ptr<BankFeedImportService> service;
  QList<BankFeedAccount> accounts;
  BankFeedAccountMap map;
  qsizetype next = 0;
  BankFeedSyncTotals totals;
  QPromise<BankFeedSyncTotals> promise;
};

void importNext(const std::shared_ptr<ImportRun>& run) {
  while (run->next < run->accounts.size() && !run->map.contains(run->accounts.at(run->next).id)) ++run->next;
  if (run->next >= run->accounts.size()) {
    run->promise.addResult(run->totals);
    run->promise.finish();
    return;
  }
  const BankFeedAccount& account = run->accounts.at(run->next++);
  whenFinished(run->service->runInfos(run->map.at(account.id), account.transactions),
               [run](const QFuture<BankFeedImportReport>& imported) {
                 if (const std::exception_ptr failure = failureOf(imported)) {
                   run->promise.setException(failure);
                   run->promise.finish();
                   return;
                 }
                 if (!holdsValue(imported)) {
                   run->promise.future().cancel();
                   run->promise.finish();
                   return;
                 }
                 const BankFeedImportReport report = imported.result();
                 run->totals.added += report.added;
                 run->totals.duplicatesSkipped += report.duplicatesSkipped;
                 run->totals.markedImported += report.markedImported;
                 importNext(run);
               });
}

}  // namespace

QList<BankFeedAccount> unlinkedFeedAccounts(const QList<BankFeedAccount>& accounts, const BankFeedAccountMap& map) {
  QList<BankFeedAccount> unlinked;
  for (const BankFeedAccount& account : accounts) {
    if (!map.contains(account.id)) unlinked.append(account);
  }
  return unlinked;
}

QFuture<BankFeedSyncTotals> importLinkedFeedAccounts(std::shared_ptr<BankFeedImportService> service,
                                                     QList<BankFeedAccount> accounts, BankFeedAccountMap map) {
  auto run = std::make_shared<ImportRun>();
  run->service = std::move(service);
  run->accounts = std::move(accounts);
  run->map = std::move(map);
  run->promise.start();
  QFuture<BankFeedSyncTotals> result = run->promise.future();
  importNext(run);
  return result;
}

QString bankFeedSyncSummary(const BankFeedSyncTotals& totals, const QStringList& errors) {
  QString summary = QString::number(totals.added) + QStringLiteral(" new, ") +
                    QString::number(totals.duplicatesSkipped) + QStringLiteral(" duplicate") +
                    (totals.duplicatesSkipped == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" skipped");
  if (totals.markedImported >= 1) {
    summary += QStringLiteral(", ") + QString::number(totals.markedImported) + QStringLiteral(" marked imported");
  }
  summary += u'.';
  if (!errors.isEmpty()) summary += QStringLiteral(" SimpleFIN reported: ") + errors.join(QStringLiteral("; "));
  return summary;
}

QString describeBankFeedError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const BankFeedFormatError& format) {
    return format.message();
  } catch (const Fault& fault) {
    return fault.message();
  } catch (...) {
  }
  return QStringLiteral("That didn't work — please try again.");
}

}  // namespace pv
