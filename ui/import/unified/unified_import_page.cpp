#include "ui/import/unified/unified_import_page.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <exception>
#include <utility>

#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations_en.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "database/tables/accounts_table.h"
#include "import/legacy/import_service.h"
#include "import/legacy/pvk/pvk_file.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/ofx_parser.h"
#include "import/statements/statement_format.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/import/import_services.h"
#include "ui/import/legacy/legacy_import_page.h"
#include "ui/import/legacy/pvk_open_flow.h"
#include "ui/import/legacy/pvk_secret_dialog.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/panels/import_futures.h"
#include "ui/import/statements/bank_feed_import_page.h"
#include "ui/import/unified/match_accounts_view.h"

namespace pv {

namespace {

QString text(const char* literal) { return QString::fromUtf8(literal); }

}  // namespace

FileTypeGroup unifiedImportFileTypeGroup() {
  return {QStringLiteral("Pennyvane data"),
          {QStringLiteral("pvk"), QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("qif"),
           QStringLiteral("ofx"), QStringLiteral("qfx"), QStringLiteral("ofc"), QStringLiteral("csv")},
          QStringList{QStringLiteral("public.json"), QStringLiteral("public.xml"),
                      QStringLiteral("public.comma-separated-values-text"), QStringLiteral("public.data")}};
}

bool isTooLongForPvk(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemException(file.errorString().toStdString());
  if (file.size() <= kPvkMaxFileSize) return false;
  const QByteArray head = file.read(8);
  if (file.error() != QFileDevice::NoError) throw FileSystemException(file.errorString().toStdString());
  return head.size() == 8 && std::memcmp(head.constData(), kPvkMagic, 8) == 0;
}

UnifiedImportPage::UnifiedImportPage(StateContainer& container, QWidget* parent)
    : PushedImportPage(QStringLiteral("unified-import-page"), parent), container_(container) {
  column_ = buildImportPage(this, QStringLiteral("Import"), true).column;
  // Keeps the accounts list loading, so that an OFX route finds it.
  container_.observe(this, accountsStreamProvider, [](const AsyncValue<std::vector<Account>>&) {});
  refresh();
}

void UnifiedImportPage::fail(const QString& message) {
  errorText_ = message;
  busy_ = false;
  refresh();
}

void UnifiedImportPage::pickFile() {
  if (busy_) return;
  busy_ = true;
  ++pickGeneration_;
  errorText_.reset();
  ofxMatches_.reset();
  refresh();

  const QPointer<UnifiedImportPage> self(this);
  std::optional<QString> path;
  try {
    path = container_.read(importFilePickerProvider)(this, pickerTypeGroup(unifiedImportFileTypeGroup()));
  } catch (...) {
    if (self.isNull() || !isCurrent()) return;
    fail(text(kImportCouldNotOpen));
    return;
  }
  // The panel runs an event loop of its own.
  if (self.isNull() || !isCurrent()) return;
  if (!path.has_value()) {
    busy_ = false;
    refresh();
    return;
  }
  QByteArray bytes;
  try {
    if (isTooLongForPvk(*path)) {
      fail(text(kImportPvkTooLarge));
      return;
    }
    bytes = readPickedFile(*path);
  } catch (...) {
    fail(text(kImportCouldNotOpen));
    return;
  }
  const qsizetype slash = path->lastIndexOf(QLatin1Char('/'));
  const QString fileName = slash < 0 ? *path : path->mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();

  // Content first: a legacy data file is one whatever its name.
  if (looksLikePvk(bytes)) {
    routePvk(bytes, fileName);
    return;
  }
  if (extension == QLatin1String("pvk")) {
    fail(text(kImportNotPvk));
    return;
  }
  const QString decoded = decodeLegacyText(bytes);
  if (extension == QLatin1String("json") || extension == QLatin1String("xml")) {
    routeLegacy(decoded, fileName);
    return;
  }
  const BankFeedFormat format = detectBankFeedFormat(fileName);
  switch (format) {
    case BankFeedFormat::unknown: fail(AppLocalizationsEn().importUnknownFileType(extension)); return;
    case BankFeedFormat::ofx: routeOfx(decoded, fileName); return;
    case BankFeedFormat::qif:
    case BankFeedFormat::csv: pushStatementPage(fileName, decoded, format); return;
  }
}

namespace {

// The flow's view of the page; the page may go while a dialog or the
// reader runs the event loop.
class PageFlowHost final : public PvkFlowHost {
 public:
  PageFlowHost(UnifiedImportPage* page, std::function<bool()> shown, std::function<void(bool)> setBusy,
               std::function<void(const std::optional<QString>&)> stop,
               std::function<void(std::shared_ptr<const ImportPlan>, const QString&)> openPlan)
      : page_(page), shown_(std::move(shown)), setBusy_(std::move(setBusy)), stop_(std::move(stop)),
        openPlan_(std::move(openPlan)) {}
  bool shown() const override { return !page_.isNull() && shown_(); }
  void setBusy(bool busy) override {
    if (shown()) setBusy_(busy);
  }
  std::optional<SecretBytes> ask(PvkSecretKind kind, const PvkSecretAttempt& validator,
                                 const std::optional<QString>& error) override {
    if (!shown()) return std::nullopt;
    QPointer<PvkSecretDialog> dialog = new PvkSecretDialog(kind, validator, error, page_);
    const int result = dialog->exec();
    if (dialog.isNull()) return std::nullopt;
    std::optional<SecretBytes> typed;
    if (result == QDialog::Accepted) typed = dialog->takeAccepted();
    delete dialog.data();
    return typed;
  }
  void stop(const std::optional<QString>& text) override {
    if (shown()) stop_(text);
  }
  void openPlan(std::shared_ptr<const ImportPlan> plan, const QString& fileName) override {
    if (shown()) openPlan_(std::move(plan), fileName);
  }

 private:
  QPointer<UnifiedImportPage> page_;
  std::function<bool()> shown_;
  std::function<void(bool)> setBusy_;
  std::function<void(const std::optional<QString>&)> stop_;
  std::function<void(std::shared_ptr<const ImportPlan>, const QString&)> openPlan_;
};

}  // namespace

void UnifiedImportPage::routePvk(const QByteArray& bytes, const QString& fileName) {
  const quint64 generation = pickGeneration_;
  QFuture<bool> empty;
  try {
    const std::shared_ptr<ImportService> service = container_.read(importServiceProvider);
    if (!service) throw Error("no document is open");
    empty = service->isEmptyDocument();
  } catch (...) {
    empty = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  whenFinished(this, empty, [this, generation, bytes, fileName](const QFuture<bool>& done) {
    if (!isCurrent() || generation != pickGeneration_) return;
    bool isEmpty = false;
    try {
      isEmpty = resultOf(done);
    } catch (...) {
      fail(text(kImportNotPvk));
      return;
    }
    if (!isEmpty) {
      fail(text(kImportNeedsEmptyDocument));
      return;
    }
    const QPointer<UnifiedImportPage> self(this);
    PageFlowHost host(
        this, [self, this, generation] { return !self.isNull() && isCurrent() && generation == pickGeneration_; },
        [this](bool busy) {
          if (busy_ == busy) return;
          busy_ = busy;
          refresh();
        },
        [this](const std::optional<QString>& message) {
          errorText_ = message;
          busy_ = false;
          refresh();
        },
        [this](std::shared_ptr<const ImportPlan> plan, const QString& name) {
          busy_ = false;
          refresh();
          auto* page = new LegacyImportPage(container_, std::move(plan), name);
          page->showOver(this);
        });
    // The dialogs and the reader run the event loop: the page, and with it
    // this callback, may go meanwhile, so the flow holds its own copies.
    const PvkOpener opener = container_.read(pvkOpenerProvider);
    const QByteArray held = bytes;
    const QString name = fileName;
    runPvkOpenFlow(host, AppLocalizationsEn(), opener, held, name);
  });
}

void UnifiedImportPage::routeLegacy(const QString& decoded, const QString& fileName) {
  const quint64 generation = pickGeneration_;
  // A large export takes a while to read: the window stays responsive.
  const QFuture<std::shared_ptr<const ImportPlan>> parsed =
      QtConcurrent::run([decoded] { return std::make_shared<const ImportPlan>(parseLegacyExport(decoded)); });
  whenFinished(this, parsed, [this, generation, fileName](const QFuture<std::shared_ptr<const ImportPlan>>& done) {
    if (!isCurrent() || generation != pickGeneration_) return;
    std::shared_ptr<const ImportPlan> plan;
    try {
      plan = resultOf(done);
    } catch (...) {
      fail(text(kImportNotExport));
      return;
    }
    busy_ = false;
    refresh();
    auto* page = new LegacyImportPage(container_, std::move(plan), fileName);
    page->showOver(this);
  });
}

void UnifiedImportPage::routeOfx(const QString& decoded, const QString& fileName) {
  QList<OfxStatement> statements;
  try {
    statements = parseOfx(decoded).statements;
  } catch (...) {
    fail(text(kImportNotOfx));
    return;
  }
  bool named = statements.size() > 1;
  for (const OfxStatement& statement : statements) named = named || !statement.accountId.isEmpty();
  if (!named) {
    pushStatementPage(fileName, decoded, BankFeedFormat::ofx);
    return;
  }
  std::vector<LocalAccountRef> accounts;
  if (const std::vector<Account>* list = container_.read(accountsStreamProvider).dataOrNull()) {
    for (const Account& each : *list) {
      accounts.push_back({each.id, each.number.isEmpty() ? std::nullopt : std::optional<QString>(each.number)});
    }
  }
  ofxMatches_ = matchOfxAccounts(statements, accounts);
  busy_ = false;
  refresh();
}

void UnifiedImportPage::pushStatementPage(const QString& fileName, const QString& decoded, BankFeedFormat format) {
  busy_ = false;
  refresh();
  auto* page = new BankFeedImportPage(container_, fileName, decoded, format);
  page->showOver(this);
}

void UnifiedImportPage::refresh() {
  QWidget* next = nullptr;
  if (ofxMatches_.has_value()) {
    next = new MatchAccountsView(container_, *ofxMatches_, [this] {
      ofxMatches_.reset();
      refresh();
    });
  } else {
    next = pickView();
  }
  replaceImportView(column_, view_, next);
}

QWidget* UnifiedImportPage::pickView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-pick-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* title = importText(QStringLiteral("Bring your data in"), view, QFont::Bold, 1.3);
  title->setObjectName(QStringLiteral("import-pick-title"));
  column->addWidget(title);
  QLabel* explanation = importText(
      QStringLiteral("Choose an Pennyvane Brackel data file (.pvk), an Pennyvane export (JSON/XML) or a bank "
                     "statement (QIF, OFX/QFX/OFC, CSV) \u2014 the format is detected automatically. Files with "
                     "multiple accounts (e.g. a multi-account OFX download) let you match or create each one."),
      view);
  explanation->setObjectName(QStringLiteral("import-pick-text"));
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  auto* choose = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), literalText(QStringLiteral("Choose file\u2026")), view);
  choose->setObjectName(QStringLiteral("import-choose-file"));
  choose->setDefault(true);
  choose->setEnabled(!busy_);
  connect(choose, &QPushButton::clicked, this, &UnifiedImportPage::pickFile);
  column->addWidget(choose, 0, Qt::AlignLeft);
  if (busy_) column->addWidget(busyBar(QStringLiteral("import-busy"), view));
  if (errorText_.has_value()) {
    auto* error = new ErrorCard(*errorText_, view);
    error->setObjectName(QStringLiteral("import-error"));
    column->addWidget(error);
  }
  column->addStretch(1);
  return view;
}

}  // namespace pv
