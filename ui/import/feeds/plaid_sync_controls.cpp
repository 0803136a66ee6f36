#include "ui/import/feeds/plaid_sync_controls.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "import/feeds/aggregator/plaid_connections.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/import/feeds/plaid_match_dialog.h"

namespace pv {
namespace {

const QString kSyncFailed = QStringLiteral("Couldn't finish syncing your bank feed. Try again in a moment.");

// What one sync carries from step to step.
struct SyncRun {
  QString userId;
  AppDatabase* db = nullptr;
  PlaidSalts salts;
  QList<PlaidUnmappedAccount> unmapped;
};

}  // namespace

PlaidSyncControls::PlaidSyncControls(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("plaid-sync-controls"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  button_ = new QPushButton(QStringLiteral("Sync now"), this);
  button_->setObjectName(QStringLiteral("plaid-sync-now"));
  connect(button_, &QPushButton::clicked, this, &PlaidSyncControls::sync);
  layout->addWidget(button_, 0, Qt::AlignLeft);
  result_ = plainLabel(this);
  result_->setObjectName(QStringLiteral("plaid-sync-result"));
  result_->setWordWrap(true);
  result_->hide();
  layout->addWidget(result_);
}

void PlaidSyncControls::sync() {
  if (busy_) return;
  const std::optional<QString> uid = state_.read(currentUserUidProvider);
  if (!uid || uid->isEmpty()) return;
  busy_ = true;
  button_->setEnabled(false);
  button_->setText(QStringLiteral("Syncing…"));
  result_->clear();
  result_->hide();

  auto run = std::make_shared<SyncRun>();
  run->userId = *uid;
  run->db = state_.read(databaseProvider);
  if (run->db == nullptr) return end(kSyncFailed, true);
  const PlaidOpenLeaseResolver openLease = state_.read(plaidOpenLeaseResolverProvider);
  const std::shared_ptr<const PlaidInboxSource> source = state_.read(plaidInboxSourceProvider);
  QFuture<QList<PlaidUnmappedAccount>> reading = thenOn(this, plaidSaltsOf(*run->db), [this, run, openLease, source](const PlaidSalts& salts) {
    run->salts = salts;
    return thenOn(this, listPlaidItems(openLease, source, run->userId), [run](const QList<PlaidInboxItem>& items) {
      return plaidUnmappedAccounts(*run->db, items);
    });
  });
  whenFinished(this, reading, [this, run](const QFuture<QList<PlaidUnmappedAccount>>& read) {
    if (!holdsValue(read)) return end(kSyncFailed, true);
    run->unmapped = read.result();
    if (run->unmapped.isEmpty()) return drainAndEnd(run->userId);
    auto* dialog = new PlaidMatchDialog(state_, run->unmapped, this);
    match_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Told by the dialog itself, which is deleted only later.
    connect(dialog, &QDialog::finished, this, [this, run, dialog](int) {
      const bool failed = dialog->failure() != nullptr;
      const std::optional<std::map<int, QString>> chosen = dialog->chosen();
      if (failed) return end(kSyncFailed, true);
      if (!chosen) return end({}, false);  // cancelled: no drain
      whenFinished(this, linkPlaidAccounts(*run->db, run->salts, run->unmapped, *chosen),
                   [this, run](const QFuture<void>& linked) {
                     if (!holdsValue(linked)) return end(kSyncFailed, true);
                     drainAndEnd(run->userId);
                   });
    });
    dialog->open();
  });
}

void PlaidSyncControls::drainAndEnd(const QString& userId) {
  const std::shared_ptr<PlaidInboxDrain> drain = state_.read(plaidInboxDrainProvider);
  if (!drain) return end(kSyncFailed, true);
  whenFinished(this, drain->drain(userId), [this](const QFuture<PlaidDrainReport>& drained) {
    if (!holdsValue(drained)) return end(kSyncFailed, true);
    const PlaidDrainReport report = drained.result();
    end(plaidDrainSummary(report), report.failure.has_value());
  });
}

void PlaidSyncControls::end(const QString& line, bool isError) {
  QPalette colours;
  if (isError) colours.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
  result_->setPalette(colours);
  result_->setProperty("isError", isError);
  result_->setText(line);
  result_->setVisible(!line.isEmpty());
  busy_ = false;
  button_->setText(QStringLiteral("Sync now"));
  button_->setEnabled(true);
  state_.set(plaidConnectionsRefreshProvider, state_.read(plaidConnectionsRefreshProvider) + 1);
}

}  // namespace pv
