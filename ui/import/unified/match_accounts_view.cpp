#include "ui/import/unified/match_accounts_view.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "database/tables/accounts_table.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "import/statements/bank_feed_import_state.h"
#include "ledger/accounts/account_actions.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/panels/import_futures.h"
#include "ui/import/panels/pushed_import_page.h"

namespace pv {

namespace {

QLabel* named(QLabel* label, const QString& name) {
  label->setObjectName(name);
  return label;
}

QPushButton* filledButton(const QIcon& icon, const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(icon, literalText(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setDefault(true);
  return button;
}

QString statementLabel(const OfxStatement& statement, int position) {
  QString label = QStringLiteral("Account ") +
                  (statement.accountId.isEmpty() ? QString::number(position) : statement.accountId);
  if (!statement.accountType.isEmpty()) label += QStringLiteral(" (") + statement.accountType + QLatin1Char(')');
  return label;
}

}  // namespace

MatchAccountsView::MatchAccountsView(StateContainer& container, std::vector<OfxAccountMatch> matches,
                                     std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), container_(container), matches_(std::move(matches)), onDone_(std::move(onDone)) {
  setObjectName(QStringLiteral("import-match-view"));
  choice_.reserve(matches_.size());
  for (const OfxAccountMatch& match : matches_) choice_.push_back(match.localAccountId);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // Over the welcome page the default document is still there, but closed.
  container_.observe(this, documentManagerProvider, [this](const DocumentSession& session) {
    const bool open = session.database != nullptr && !session.closed;
    if (open == documentOpen_) return;
    documentOpen_ = open;
    refresh();
  });
  container_.observe(this, accountsStreamProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    const std::vector<Account>* list = accounts.dataOrNull();
    if (list == nullptr) return;
    accounts_.clear();
    for (const Account& each : *list) accounts_.emplace_back(each.id, each.name);
    refresh();
  });
  refresh();
}

void MatchAccountsView::runAll() {
  if (busy_ || !documentOpen_) return;
  busy_ = true;
  errorText_.reset();
  refresh();
  const QFuture<std::optional<QString>> backup =
      started<std::optional<QString>>([this] { return documentManagerOf(container_).snapshotBeforeImport(); });
  whenFinished(this, backup, [this](const QFuture<std::optional<QString>>& taken) {
    try {
      rethrowIfFailed(taken);
    } catch (...) {
      fail();
      return;
    }
    runFrom(0, Totals{});
  });
}

void MatchAccountsView::runFrom(std::size_t index, Totals totals) {
  if (index == matches_.size()) {
    finish(totals);
    return;
  }
  const std::optional<qint64> target = choice_[index];
  if (!target.has_value()) {
    AppDatabase* const db = container_.read(databaseProvider);
    const NewAccount account = newAccountForStatement(matches_[index].statement, static_cast<int>(index) + 1);
    const QFuture<qint64> created = started<qint64>([&] {
      if (db == nullptr) throw std::runtime_error("no document is open");
      return AccountActions(*db, container_.read(liveCatalogueProvider)).add(account);
    });
    whenFinished(this, created, [this, index, totals](const QFuture<qint64>& done) {
      try {
        // Kept at once, so that a retry after a later failure imports into
        // this account instead of making another.
        choice_[index] = resultOf(done);
      } catch (...) {
        fail();
        return;
      }
      refresh();
      runFrom(index, totals);
    });
    return;
  }
  const std::shared_ptr<BankFeedImportService> service = container_.read(bankFeedImportServiceProvider);
  const QList<TransactionInfo> infos = matches_[index].statement.transactions;
  const qint64 accountId = *target;
  const QFuture<BankFeedImportReport> running = started<BankFeedImportReport>([&] {
    if (!service) throw std::runtime_error("no document is open");
    return service->runInfos(accountId, infos);
  });
  whenFinished(this, running, [this, index, totals, service](const QFuture<BankFeedImportReport>& done) mutable {
    try {
      const BankFeedImportReport report = resultOf(done);
      totals.report.added += report.added;
      totals.report.duplicatesSkipped += report.duplicatesSkipped;
      totals.report.markedImported += report.markedImported;
      totals.report.warnings += report.warnings;
      ++totals.accounts;
    } catch (...) {
      fail();
      return;
    }
    runFrom(index + 1, std::move(totals));
  });
}

void MatchAccountsView::fail() {
  errorText_ = QString::fromLatin1(kMatchImportFailed);
  busy_ = false;
  refresh();
}

void MatchAccountsView::finish(const Totals& totals) {
  report_ = totals.report;
  accountsImported_ = totals.accounts;
  busy_ = false;
  refresh();
  refreshImportDoctorNotice(container_, this);
}

void MatchAccountsView::refresh() {
  replaceImportView(column_, view_, report_.has_value() ? summaryView() : formView());
}

QWidget* MatchAccountsView::formView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-match-form"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(named(importText(QStringLiteral("Match accounts"), view, QFont::Bold, 1.3),
                          QStringLiteral("import-match-title")));
  QLabel* intro = importText(QStringLiteral("This file has %1 account(s). Map each one to an existing account, or "
                                            "create a new one.")
                                 .arg(matches_.size()),
                             view);
  intro->setObjectName(QStringLiteral("import-match-intro"));
  intro->setWordWrap(true);
  column->addWidget(intro);
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    const QString suffix = QString::number(i + 1);
    QWidget* card = importCard(QStringLiteral("import-match-card-") + suffix, view);
    auto* row = new QHBoxLayout;
    QLabel* label = importText(statementLabel(matches_[i].statement, static_cast<int>(i) + 1), card);
    label->setObjectName(QStringLiteral("import-match-label-") + suffix);
    row->addWidget(label, 1);
    auto* choice = new QComboBox(card);
    choice->setObjectName(QStringLiteral("import-match-choice-") + suffix);
    choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    choice->setMinimumWidth(220);
    choice->addItem(QStringLiteral("Create new account"));
    for (const auto& [id, name] : accounts_) {
      choice->addItem(name, id);
      if (choice_[i] == id) choice->setCurrentIndex(choice->count() - 1);
    }
    choice->setEnabled(!busy_);
    connect(choice, &QComboBox::activated, this, [this, i, choice](int index) {
      const QVariant id = choice->itemData(index);
      choice_[i] = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    row->addWidget(choice);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    column->addWidget(card);
  }
  QPushButton* import =
      filledButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Import"), "import-match-run", view);
  import->setEnabled(!busy_ && documentOpen_);
  connect(import, &QPushButton::clicked, this, &MatchAccountsView::runAll);
  column->addWidget(import, 0, Qt::AlignLeft);
  if (busy_) column->addWidget(busyBar(QStringLiteral("import-match-busy"), view));
  if (errorText_.has_value()) {
    auto* error = new ErrorCard(*errorText_, view);
    error->setObjectName(QStringLiteral("import-match-error"));
    column->addWidget(error);
  }
  column->addStretch(1);
  return view;
}

QWidget* MatchAccountsView::summaryView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-match-summary"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(view);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(32, 32));
  head->addWidget(icon);
  head->addWidget(named(importText(QStringLiteral("Import complete"), view, QFont::Bold, 1.3),
                        QStringLiteral("import-match-summary-title")),
                  1);
  column->addLayout(head);
  QLabel* line = importText(QStringLiteral("%1 transaction(s) added across %2 account(s). %3 duplicate(s) skipped.")
                                .arg(report_->added)
                                .arg(accountsImported_)
                                .arg(report_->duplicatesSkipped),
                            view);
  line->setObjectName(QStringLiteral("import-match-summary-line"));
  line->setWordWrap(true);
  column->addWidget(line);
  if (!report_->warnings.isEmpty()) {
    column->addWidget(named(importText(QStringLiteral("Warnings:"), view, QFont::Bold),
                            QStringLiteral("import-match-warnings-heading")));
    QStringList lines;
    for (const QString& warning : report_->warnings) lines << QStringLiteral("\u2022 ") + warning;
    QLabel* warnings = importText(lines.join(QLatin1Char('\n')), view);
    warnings->setObjectName(QStringLiteral("import-match-warnings"));
    warnings->setWordWrap(true);
    column->addWidget(warnings);
  }
  QPushButton* done = filledButton(QIcon(), QStringLiteral("Done"), "import-match-done", view);
  connect(done, &QPushButton::clicked, this, [this] {
    if (onDone_) onDone_();
  });
  column->addWidget(done, 0, Qt::AlignLeft);
  column->addStretch(1);
  return view;
}

}  // namespace pv
