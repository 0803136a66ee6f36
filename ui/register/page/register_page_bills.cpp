// The register page's bill lines: placing them beside the transaction
// lines, their menu, entering and skipping them, and refusing them where
// only transactions can be acted on.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <map>
#include <set>

#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/schedule.h"
#include "database/access/register/register_rows.h"
#include "database/tables/payees_table.h"
#include "schedule/state/schedule_state.h"
#include "ui/register/page/register_page.h"
#include "ui/register/page/register_pending_selection.h"
#include "ui/schedule/schedule_actions.h"

namespace pv {

namespace {

const QString kBillRefusal =
    QStringLiteral("This line is a scheduled transaction that has not happened yet. Change it on the Schedule page.");

const std::vector<ScheduledTransaction>& schedulesIn(const AsyncValue<std::vector<ScheduledTransaction>>& listed) {
  static const std::vector<ScheduledTransaction> none;
  return listed.hasData() ? listed.value() : none;
}

const ScheduledTransaction* findSchedule(const std::vector<ScheduledTransaction>& schedules, qint64 id) {
  const auto found =
      std::find_if(schedules.begin(), schedules.end(), [id](const ScheduledTransaction& s) { return s.id == id; });
  return found != schedules.end() ? &*found : nullptr;
}

}  // namespace

RegisterLines RegisterPage::withBills(const RegisterLines& lines, const RegisterLines& bills, bool ascending) const {
  return RegisterLines::joined(lines, bills, !ascending);
}

std::vector<qint64> RegisterPage::rawTargetIds() const {
  if (grid_ == nullptr) return {};
  // As the selection status counts them: the current row belongs to a
  // selection it is not part of.
  std::vector<qint64> ids = grid_->selectedRowIds();
  const std::optional<qint64> current = grid_->currentRowId();
  if (current && std::find(ids.begin(), ids.end(), *current) == ids.end()) ids.insert(ids.begin(), *current);
  return ids;
}

std::optional<ScheduledTransaction> RegisterPage::scheduleOfBill(qint64 rowId) const {
  if (!isBillRowId(rowId)) return std::nullopt;
  const AsyncValue<std::vector<ScheduledTransaction>> listed = container_.read(scheduledTransactionsProvider);
  const ScheduledTransaction* schedule = findSchedule(schedulesIn(listed), scheduleIdOfBillRow(rowId));
  if (schedule == nullptr) return std::nullopt;
  return *schedule;
}

bool RegisterPage::refusesBillRow(qint64 rowId) {
  if (!isBillRowId(rowId)) return false;
  fail(kBillRefusal);
  return true;
}

bool RegisterPage::saidBillRowsOnly() {
  const std::vector<qint64> targets = rawTargetIds();
  if (std::none_of(targets.begin(), targets.end(), isBillRowId)) return false;
  fail(kBillRefusal);
  return true;
}

void RegisterPage::enterBill(qint64 rowId) {
  const std::optional<ScheduledTransaction> schedule = scheduleOfBill(rowId);
  if (!schedule) return;
  std::optional<QString> payeeName;
  if (schedule->payeeId) {
    const AsyncValue<std::vector<Payee>> payees = container_.read(payeesStreamProvider);
    if (payees.hasData()) {
      const auto found = std::find_if(payees.value().begin(), payees.value().end(),
                                      [id = *schedule->payeeId](const Payee& p) { return p.id == id; });
      if (found != payees.value().end()) payeeName = found->name;
    }
  }
  whenFinished(this, enterScheduleIntoRegister(this, container_, *schedule, payeeName),
               [this](const QFuture<std::optional<ScheduleEntered>>& done) {
                 if (!holdsValue(done) || !done.result().has_value() || grid_ == nullptr) return;
                 const qint64 id = done.result()->transactionId;
                 if (!grid_->selectRowAlone(id) && pending_ != nullptr) pending_->selectWhenShown(id);
               });
}

bool RegisterPage::canSkipBills() const {
  const AsyncValue<std::vector<ScheduledTransaction>> listed = container_.read(scheduledTransactionsProvider);
  const std::vector<ScheduledTransaction>& schedules = schedulesIn(listed);
  for (const qint64 id : rawTargetIds()) {
    if (!isBillRowId(id)) continue;
    const ScheduledTransaction* schedule = findSchedule(schedules, scheduleIdOfBillRow(id));
    if (schedule != nullptr &&
        fromCode<FrequencyType>(static_cast<int>(schedule->frequencyCode)) != FrequencyType::once) {
      return true;
    }
  }
  return false;
}

void RegisterPage::skipBills() {
  std::set<qint64> candidates;
  std::map<qint64, int> steps;
  for (const qint64 id : rawTargetIds()) {
    if (!isBillRowId(id) || !candidates.insert(id).second) continue;
    ++steps[scheduleIdOfBillRow(id)];
  }
  if (candidates.empty()) return;
  const AsyncValue<std::vector<ScheduledTransaction>> listed = container_.read(scheduledTransactionsProvider);
  std::vector<ScheduleSkip> skips;
  for (const auto& [scheduleId, count] : steps) {
    if (const ScheduledTransaction* schedule = findSchedule(schedulesIn(listed), scheduleId)) {
      skips.push_back({*schedule, count});
    }
  }
  if (skips.empty()) return;
  std::stable_sort(skips.begin(), skips.end(), [](const ScheduleSkip& a, const ScheduleSkip& b) {
    return a.schedule.nextDate < b.schedule.nextDate;
  });
  // The row that takes the first skipped line's place is selected once the
  // grid shows other bill lines.
  bool armed = false;
  if (grid_ != nullptr && pending_ != nullptr) {
    const RegisterGridModel& model = grid_->model();
    std::set<qint64> shownBills;
    std::optional<int> first;
    for (int row = 0; row < model.rowCount(); ++row) {
      const qint64 id = model.rowAt(row).id;
      if (isBillRowId(id)) shownBills.insert(id);
      if (!first && candidates.contains(id)) first = row;
    }
    if (first) {
      pending_->selectAfterSkip(std::move(shownBills), *first);
      armed = true;
    }
  }
  whenFinished(this, skipScheduleOccurrences(this, container_, skips), [this, armed](const QFuture<int>& done) {
    const int skipped = holdsValue(done) ? done.result() : 0;
    if (skipped == 0 && armed && pending_ != nullptr) pending_->cancelAfterSkip();
  });
}

void RegisterPage::openBillMenu(qint64 rowId, QPoint globalPosition) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("register-bill-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* enter = menu->addAction(QStringLiteral("Enter into register"));
  enter->setObjectName(QStringLiteral("register-bill-enter"));
  enter->setEnabled(scheduleOfBill(rowId).has_value());
  QObject::connect(enter, &QAction::triggered, this, [this, rowId] { enterBill(rowId); });
  QAction* skip = menu->addAction(QStringLiteral("Skip"));
  skip->setObjectName(QStringLiteral("register-bill-skip"));
  skip->setEnabled(canSkipBills());
  QObject::connect(skip, &QAction::triggered, this, [this] { skipBills(); });
  menu->addSeparator();
  QAction* created = menu->addAction(QStringLiteral("New transaction…"));
  created->setObjectName(QStringLiteral("register-bill-new"));
  QObject::connect(created, &QAction::triggered, this, [this] { newTransaction(); });
  QPointer<QTableView> view(grid_ != nullptr ? &grid_->view() : nullptr);
  QObject::connect(menu, &QMenu::aboutToHide, this, [view] {
    if (view) view->setFocus();
  });
  menu->popup(globalPosition);
}

}  // namespace pv
