#include "ui/import/feeds/bank_feed_section.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "app/platform/launch_url.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "documents/attachments/attachments_state.h"
#include "import/feeds/bank_feed_account_map.h"
#include "import/feeds/bank_feed_connection.h"
#include "import/feeds/bank_feed_sync.h"
#include "import/statements/bank_feed_import_service.h"
#include "import/statements/bank_feed_import_state.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/import/feeds/bank_feed_match_dialog.h"

namespace pv {

// What one sync holds on to; it goes on after the section has closed, and
// then reads the state graph no more.
struct BankFeedSection::Sync {
  StateContainer* state = nullptr;  // only while the section lives
  QPointer<BankFeedSection> section;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<BankFeedImportService> importer;
  BankFeedFetchResult fetched;

  // Another document was opened while the sync ran: this one's account map
  // and ledger are no longer the ones shown.
  [[nodiscard]] bool documentGone() const { return section && state->read(databaseProvider) != db.get(); }
  void fail(const std::exception_ptr& error) const { stop(describeBankFeedError(error)); }
  void stop(const QString& error = {}) const {
    if (section) section->endSync(error);
  }
  // Shown only while the section is.
  void summarise(const QString& summary, bool failureStyled) const {
    if (!section) return;
    if (SnackBarHost* host = nearestSnackBarHost(section)) {
      if (failureStyled) {
        (void)showFailureSnackBarOnce(*host, summary);
      } else {
        host->show(SnackBarContent{summary});
      }
    }
    section->endSync();
  }
};

namespace {

using SyncRun = std::shared_ptr<const BankFeedSection::Sync>;

}  // namespace

BankFeedSection::BankFeedSection(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("bank-feed-section"));
  const QColor primary = palette().color(QPalette::Highlight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  // Not connected.
  auto* offline = new QWidget(pages_);
  auto* offlineLayout = new QVBoxLayout(offline);
  offlineLayout->setContentsMargins(0, 0, 0, 0);
  QLabel* explanation = plainLabel(
      QStringLiteral("Paste the setup token SimpleFIN gives you when you connect an account — it can only be used "
                     "once. Refresh is about daily, up to 25 institutions. SimpleFIN charges $15/yr directly (not "
                     "through Pennyvane) — your credentials never leave this device."),
      offline);
  explanation->setObjectName(QStringLiteral("bank-feed-explanation"));
  explanation->setWordWrap(true);
  QFont small = explanation->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  explanation->setFont(small);
  QPalette secondary = explanation->palette();
  secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  explanation->setPalette(secondary);
  offlineLayout->addWidget(explanation);

  auto* entry = new QHBoxLayout;
  token_ = new QLineEdit(offline);
  token_->setObjectName(QStringLiteral("bank-feed-token"));
  token_->setPlaceholderText(QStringLiteral("SimpleFIN setup token"));
  token_->setAccessibleName(QStringLiteral("SimpleFIN setup token"));
  token_->addAction(symbolIcon(Symbol::link, palette().color(QPalette::Text)), QLineEdit::LeadingPosition);
  connect_ = new QPushButton(QStringLiteral("Connect"), offline);
  connect_->setObjectName(QStringLiteral("bank-feed-connect"));
  entry->addWidget(token_, 1);
  entry->addWidget(connect_);
  offlineLayout->addLayout(entry);

  auto* tokenLink = new QPushButton(QStringLiteral("Get a SimpleFIN token ↗"), offline);
  tokenLink->setObjectName(QStringLiteral("bank-feed-token-link"));
  tokenLink->setFlat(true);
  tokenLink->setCursor(Qt::PointingHandCursor);
  QFont underlined = tokenLink->font();
  underlined.setUnderline(true);
  tokenLink->setFont(underlined);
  QPalette linkColours = tokenLink->palette();
  linkColours.setColor(QPalette::ButtonText, primary);
  tokenLink->setPalette(linkColours);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(tokenLink);
  linkRow->addStretch(1);
  offlineLayout->addLayout(linkRow);
  offlineLayout->addStretch(1);
  pages_->addWidget(offline);

  // Connected.
  auto* online = new QWidget(pages_);
  auto* onlineLayout = new QVBoxLayout(online);
  onlineLayout->setContentsMargins(0, 0, 0, 0);
  auto* status = new QHBoxLayout;
  auto* mark = new QLabel(online);
  mark->setPixmap(symbolIcon(Symbol::check, primary).pixmap(20, 20));
  QLabel* connected = plainLabel(QStringLiteral("Connected to SimpleFIN"), online);
  connected->setObjectName(QStringLiteral("bank-feed-connected"));
  status->addWidget(mark);
  status->addWidget(connected, 1);
  onlineLayout->addLayout(status);
  auto* actions = new QHBoxLayout;
  sync_ = new QPushButton(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText)), QStringLiteral("Sync now"),
                          online);
  sync_->setObjectName(QStringLiteral("bank-feed-sync"));
  disconnect_ = new QPushButton(QStringLiteral("Disconnect"), online);
  disconnect_->setObjectName(QStringLiteral("bank-feed-disconnect"));
  actions->addWidget(sync_);
  actions->addWidget(disconnect_);
  actions->addStretch(1);
  onlineLayout->addLayout(actions);
  onlineLayout->addStretch(1);
  pages_->addWidget(online);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("bank-feed-progress"));
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(6);
  progress_->hide();
  layout->addWidget(progress_);
  error_ = errorLine(QStringLiteral("bank-feed-error"), this);
  layout->addWidget(error_);
  layout->addStretch(1);
  pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  QObject::connect(connect_, &QPushButton::clicked, this, &BankFeedSection::connectFeed);
  QObject::connect(token_, &QLineEdit::returnPressed, this, &BankFeedSection::connectFeed);
  QObject::connect(sync_, &QPushButton::clicked, this, &BankFeedSection::syncFeed);
  QObject::connect(disconnect_, &QPushButton::clicked, this, &BankFeedSection::disconnectFeed);
  QObject::connect(tokenLink, &QPushButton::clicked, this,
                   [this] { (void)launchUrl(kSimpleFinTokenPage, state_.read(systemOpenerProvider)); });

  state_.observe(this, bankFeedConnectionProvider,
                 [this](const BankFeedConnection& connection) { showConnection(connection); });
}

BankFeedSection::~BankFeedSection() {
  // The token field's text goes with the section.
  token_->clear();
}

void BankFeedSection::showConnection(const BankFeedConnection& connection) {
  pages_->setCurrentIndex(connection.connected() ? 1 : 0);
}

void BankFeedSection::setBusy(bool busy) {
  busy_ = busy;
  connect_->setEnabled(!busy);
  sync_->setEnabled(!busy);
  disconnect_->setEnabled(!busy);
  progress_->setVisible(busy);
}

void BankFeedSection::setError(const QString& error) {
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

void BankFeedSection::clearError() { setError({}); }

void BankFeedSection::endSync(const QString& error) {
  if (!error.isEmpty()) setError(error);
  setBusy(false);
}

void BankFeedSection::connectFeed() {
  if (busy_) return;
  const QString token = token_->text().trimmed();
  if (token.isEmpty()) return;
  setBusy(true);
  clearError();
  QPointer<BankFeedSection> self(this);
  whenFinished(state_.controller(bankFeedConnectionProvider).connect(token), [self](const QFuture<void>& done) {
    if (!self) return;
    if (const std::exception_ptr failure = failureOf(done)) {
      self->setError(describeBankFeedError(failure));
    } else {
      self->token_->clear();
    }
    self->setBusy(false);
  });
}

void BankFeedSection::disconnectFeed() {
  if (busy_) return;
  setBusy(true);
  QPointer<BankFeedSection> self(this);
  whenFinished(state_.controller(bankFeedConnectionProvider).disconnect(), [self](const QFuture<void>& done) {
    if (!self) return;
    if (const std::exception_ptr failure = failureOf(done)) self->setError(describeBankFeedError(failure));
    self->setBusy(false);
  });
}

namespace {

void importAndSummarise(const SyncRun& run, BankFeedAccountMap map) {
  if (run->documentGone()) return run->fail(nullptr);
  whenFinished(importLinkedFeedAccounts(run->importer, run->fetched.accounts, std::move(map)),
               [run](const QFuture<BankFeedSyncTotals>& imported) {
                 if (!holdsValue(imported)) return run->fail(failureOf(imported));
                 run->summarise(bankFeedSyncSummary(imported.result(), run->fetched.errors),
                                !run->fetched.errors.isEmpty());
               });
}

void storeChosenLinks(const SyncRun& run, BankFeedAccountMap map) {
  if (run->documentGone()) return run->fail(nullptr);
  // The links are kept before anything is imported.
  whenFinished(saveBankFeedAccountMap(*run->db, map), [run, map](const QFuture<void>& saved) {
    if (const std::exception_ptr failure = failureOf(saved)) return run->fail(failure);
    importAndSummarise(run, map);
  });
}

}  // namespace

void BankFeedSection::syncFeed() {
  if (busy_) return;
  const BankFeedConnection connection = state_.read(bankFeedConnectionProvider);
  if (!connection.accessUrl.has_value()) return;
  auto run = std::make_shared<Sync>();
  run->state = &state_;
  run->section = this;
  run->db = state_.read(documentManagerProvider).database;
  run->importer = state_.read(bankFeedImportServiceProvider);
  const std::shared_ptr<const BankFeedProvider> provider = state_.read(bankFeedProviderProvider);
  if (run->db == nullptr || run->db.get() != state_.read(databaseProvider) || run->importer == nullptr ||
      provider == nullptr) {
    return;
  }
  setBusy(true);
  clearError();

  whenFinished(provider->fetchTransactions(*connection.accessUrl), [run](const QFuture<BankFeedFetchResult>& fetched) {
    if (!holdsValue(fetched)) return run->fail(failureOf(fetched));
    run->fetched = fetched.result();
    if (run->fetched.accounts.isEmpty() && !run->fetched.errors.isEmpty()) {
      return run->stop(run->fetched.errors.join(QStringLiteral("; ")));
    }
    if (run->documentGone()) return run->fail(nullptr);
    whenFinished(loadBankFeedAccountMap(*run->db), [run](const QFuture<BankFeedAccountMap>& loaded) {
      if (!holdsValue(loaded)) return run->fail(failureOf(loaded));
      BankFeedAccountMap map = loaded.result();
      const QList<BankFeedAccount> unlinked = unlinkedFeedAccounts(run->fetched.accounts, map);
      if (unlinked.isEmpty()) return importAndSummarise(run, map);
      // Nobody is left to answer the dialog.
      BankFeedSection* const section = run->section.data();
      if (section == nullptr) return;
      auto* dialog = new BankFeedMatchDialog(*run->state, unlinked, section);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      section->match_ = dialog;
      QObject::connect(dialog, &QDialog::finished, section, [run, dialog, map](int) mutable {
        if (const std::exception_ptr failure = dialog->failure()) return run->fail(failure);
        const std::optional<BankFeedAccountMap> chosen = dialog->chosen();
        if (!chosen.has_value()) return run->stop();
        for (const auto& [feedId, accountId] : *chosen) map[feedId] = accountId;
        storeChosenLinks(run, std::move(map));
      });
      dialog->open();
    });
  });
}

}  // namespace pv
