// The names by which the catch-up's notice of occurrences not posted calls
// the schedules of a portfolio: a schedule's payee (trimmed), else its
// comment (trimmed), else its account's name.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>

namespace pv {

class AppDatabase;
struct ScheduledTransaction;

// One schedule's name among the payees' and accounts' names by id. Pure.
[[nodiscard]] QString scheduleNoticeName(const ScheduledTransaction& schedule, const std::map<qint64, QString>& payees,
                                         const std::map<qint64, QString>& accounts);

// The name of every live schedule of the portfolio by id, from the first
// values of its schedules, payees and accounts. Fails when the schedules
// cannot be read; payees or accounts that cannot be read leave their names
// out. Holds `db` until it finishes, on the application's thread.
[[nodiscard]] QFuture<std::map<qint64, QString>> scheduleNamesInPortfolio(std::shared_ptr<AppDatabase> db,
                                                                          qint64 portfolioId);

}  // namespace pv
