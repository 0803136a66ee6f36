#include "ui/import/statements/bank_feed_import_page.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/accounts_table.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "import/legacy/windows_1252.h"
#include "import/statements/bank_feed_import_state.h"
#include "import/statements/csv_parser.h"
#include "import/statements/statement_format.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/import/import_services.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/panels/import_futures.h"
#include "ui/import/panels/import_options_panel.h"
#include "ui/import/panels/preview_panel.h"
#include "ui/import/panels/report_card.h"

namespace pv {

namespace {

const QString kCouldNotOpen = QStringLiteral("Couldn't open the file.");
const QString kUnknownType = QStringLiteral("Unrecognised file type. Choose a QIF, OFX, QFX, OFC, or CSV file.");
const QString kCouldNotPreview = QStringLiteral("Couldn't preview this file.");
const QString kImportFailed = QStringLiteral("Import failed.");

QString formatName(BankFeedFormat format) {
  switch (format) {
    case BankFeedFormat::qif: return QStringLiteral("QIF");
    case BankFeedFormat::ofx: return QStringLiteral("OFX");
    case BankFeedFormat::csv: return QStringLiteral("CSV");
    case BankFeedFormat::unknown: break;
  }
  return {};
}

QLabel* heading(const QString& text, QWidget* parent) {
  QLabel* label = importText(text, parent, QFont::DemiBold);
  label->setContentsMargins(0, 8, 0, 0);
  return label;
}

}  // namespace

FileTypeGroup statementFileTypeGroup() {
  return {QStringLiteral("Bank statements"),
          {QStringLiteral("qif"), QStringLiteral("ofx"), QStringLiteral("qfx"), QStringLiteral("ofc"),
           QStringLiteral("csv")},
          QStringList{QStringLiteral("public.comma-separated-values-text"), QStringLiteral("public.data")}};
}

BankFeedImportPage::BankFeedImportPage(StateContainer& container, std::optional<QString> fileName,
                                       std::optional<QString> fileText, BankFeedFormat format, QWidget* parent)
    : PushedImportPage(QStringLiteral("bank-feed-import-page"), parent),
      container_(container),
      clock_(container.read(importClockProvider)),
      fileName_(std::move(fileName)),
      fileText_(std::move(fileText)),
      format_(format) {
  buildScreen();
  observeValues();
  refresh();
}

BankFeedImportPage::~BankFeedImportPage() { previewTimer_.reset(); }

void BankFeedImportPage::buildScreen() {
  const ImportPageBody page = buildImportPage(this, QStringLiteral("Import Bank Statement"), false);
  QWidget* const body = page.body;
  QVBoxLayout* const column = page.column;

  reportSlot_ = new QVBoxLayout;
  reportSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(reportSlot_);

  QLabel* accountHeading = heading(QStringLiteral("Target account"), body);
  accountHeading->setObjectName(QStringLiteral("import-account-heading"));
  column->addWidget(accountHeading);
  accountsLoading_ = new QProgressBar(body);
  accountsLoading_->setObjectName(QStringLiteral("import-accounts-loading"));
  accountsLoading_->setRange(0, 0);
  accountsLoading_->setTextVisible(false);
  accountsLoading_->setMaximumHeight(6);
  column->addWidget(accountsLoading_);
  accountsError_ = errorLine(QStringLiteral("import-accounts-error"), body);
  column->addWidget(accountsError_);
  account_ = new QComboBox(body);
  account_->setObjectName(QStringLiteral("import-account"));
  account_->setPlaceholderText(QStringLiteral("Select account\u2026"));
  account_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  account_->setMinimumWidth(260);
  connect(account_, &QComboBox::activated, this, &BankFeedImportPage::chooseAccount);
  column->addWidget(account_, 0, Qt::AlignLeft);

  QLabel* fileHeading = heading(QStringLiteral("Statement file"), body);
  fileHeading->setObjectName(QStringLiteral("import-file-heading"));
  column->addWidget(fileHeading);
  auto* fileRow = new QHBoxLayout;
  choose_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Choose file\u2026"), body);
  choose_->setObjectName(QStringLiteral("import-choose-file"));
  connect(choose_, &QPushButton::clicked, this, &BankFeedImportPage::pickFile);
  fileRow->addWidget(choose_);
  fileLabel_ = new ElidedLinesLabel(1, body);
  fileLabel_->setObjectName(QStringLiteral("import-file-name"));
  fileRow->addWidget(fileLabel_, 1);
  column->addLayout(fileRow);
  formatLine_ = importText(QString(), body);
  formatLine_->setObjectName(QStringLiteral("import-format"));
  formatLine_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(formatLine_);
  errorLine_ = errorLine(QStringLiteral("import-error"), body);
  errorLine_->setForegroundRole(QPalette::BrightText);
  column->addWidget(errorLine_);

  optionsPanel_ = new ImportOptionsPanel(
      {
          [this](QifDateFormat format) {
            options_.dateFormat = format;
            options_.dateFormatDetected = false;
            options_.dateFormatFromRegion = false;
            schedulePreview();
          },
          [this](QifDecimalSeparator separator) {
            options_.decimalSeparator = separator;
            options_.decimalSeparatorDetected = false;
            schedulePreview();
          },
          [this](bool legacy) {
            options_.useLegacyLayout = legacy;
            seedOptionsFromFile();
            refresh();
          },
          [this](QChar delimiter) {
            options_.delimiter = delimiter;
            seedOptionsFromFile();
            refresh();
          },
          // Another layout reads other cells: the date order and decimal mark are guessed again.
          [this](bool single) {
            options_.singleAmountColumn = single;
            options_.customColumns = single ? singleAmountLayout() : CsvColumnMap::legacyLayout();
            seedOptionsFromFile();
          },
          [this](CsvColumnMap columns) {
            options_.customColumns = columns;
            seedOptionsFromFile();
          },
      },
      body);
  column->addWidget(optionsPanel_);
  previewPanel_ = new PreviewPanel(body);
  column->addWidget(previewPanel_);

  busyIndicator_ = busyBar(QStringLiteral("import-busy"), body);
  column->addWidget(busyIndicator_, 0, Qt::AlignHCenter);
  import_ = new QPushButton(literalText(QStringLiteral("Confirm & Import")), body);
  import_->setObjectName(QStringLiteral("import-confirm"));
  import_->setDefault(true);
  connect(import_, &QPushButton::clicked, this, &BankFeedImportPage::runImport);
  column->addWidget(import_, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void BankFeedImportPage::observeValues() {
  // Over the welcome page the default document is still there, but closed.
  container_.observe(this, documentManagerProvider, [this](const DocumentSession& session) {
    documentOpen_ = session.database != nullptr && !session.closed;
    refresh();
  });
  container_.observe(this, numberMarksProvider, [this](const NumberMarks& marks) {
    marks_ = marks;
    refresh();
  });
  container_.observe(this, accountsStreamProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    accountsLoading_->setVisible(accounts.isLoading());
    accountsError_->setVisible(accounts.hasError());
    account_->setVisible(accounts.hasData());
    if (const AsyncError* failure = accounts.errorOrNull()) {
      accountsError_->setText(classifyFault(failure->error).message());
    }
    const std::vector<Account>* list = accounts.dataOrNull();
    if (list == nullptr) return;
    account_->clear();
    int chosen = -1;
    for (const Account& each : *list) {
      if (targetAccountId_ == each.id) chosen = account_->count();
      account_->addItem(each.name, each.id);
    }
    account_->setCurrentIndex(chosen);
    if (targetAccountId_.has_value() && chosen < 0) {
      // The chosen account is gone.
      targetAccountId_.reset();
      schedulePreview();
      refresh();
    }
  });
}

void BankFeedImportPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (seeded_) return;
  seeded_ = true;
  if (!fileText_.has_value() || format_ == BankFeedFormat::unknown) return;
  // After the first frame.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!isCurrent()) return;
        seedOptionsFromFile();
        refresh();
      },
      Qt::QueuedConnection);
}

void BankFeedImportPage::closeEvent(QCloseEvent* event) {
  PushedImportPage::closeEvent(event);
  if (event->isAccepted()) previewTimer_.reset();
}

bool BankFeedImportPage::canImport() const {
  return fileText_.has_value() && format_ != BankFeedFormat::unknown && targetAccountId_.has_value() &&
         !report_.has_value();
}

void BankFeedImportPage::chooseAccount(int index) {
  const QVariant id = account_->itemData(index);
  if (!id.isValid()) return;
  targetAccountId_ = id.toLongLong();
  schedulePreview();
}

void BankFeedImportPage::failPick() {
  errorText_ = kCouldNotOpen;
  busy_ = false;
  refresh();
}

void BankFeedImportPage::pickFile() {
  if (busy_) return;
  busy_ = true;
  errorText_.reset();
  report_.reset();
  previewResult_.reset();
  fileName_.reset();
  fileText_.reset();
  // A preview of the previous file must not land on this one.
  dropPreview();
  refresh();

  const QPointer<BankFeedImportPage> self(this);
  std::optional<QString> path;
  try {
    path = container_.read(importFilePickerProvider)(this, pickerTypeGroup(statementFileTypeGroup()));
  } catch (...) {
    if (self.isNull() || !isCurrent()) return;
    failPick();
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
    bytes = readPickedFile(*path);
  } catch (...) {
    failPick();
    return;
  }
  fileName_ = QFileInfo(*path).fileName();
  fileText_ = decodeLegacyText(bytes);
  format_ = detectBankFeedFormat(*fileName_);
  busy_ = false;
  if (format_ == BankFeedFormat::unknown) {
    errorText_ = kUnknownType;
  } else {
    seedOptionsFromFile();
  }
  refresh();
}

void BankFeedImportPage::seedOptionsFromFile() {
  if (!fileText_.has_value() || format_ == BankFeedFormat::unknown) return;
  const RegionFallbacks fallbacks{localeDefaultDateFormat(container_.read(regionLocaleProvider)),
                                  localeDefaultDecimalSeparator(container_.read(numberMarksProvider))};
  options_ = seededOptions(options_, *fileText_, format_, fallbacks);
  schedulePreview();
}

void BankFeedImportPage::dropPreview() {
  previewTimer_.reset();
  ++previewGeneration_;
  previewing_ = false;
}

void BankFeedImportPage::schedulePreview() {
  previewTimer_.reset();
  previewError_.reset();
  previewing_ = true;
  previewTimer_ = clock_->startTimer(std::chrono::milliseconds(kPreviewDebounceMs), [this] {
    previewTimer_.reset();
    runPreview();
  });
  refresh();
}

void BankFeedImportPage::runPreview() {
  if (!targetAccountId_.has_value() || !fileText_.has_value() || format_ == BankFeedFormat::unknown) {
    previewing_ = false;
    previewResult_.reset();
    refresh();
    return;
  }
  const quint64 generation = ++previewGeneration_;
  const std::shared_ptr<BankFeedImportService> service = container_.read(bankFeedImportServiceProvider);
  const qint64 accountId = *targetAccountId_;
  const QString text = *fileText_;
  const StatementImportOptions options = options_;
  const BankFeedFormat format = format_;
  const QFuture<BankFeedPreviewResult> running = started<BankFeedPreviewResult>([&] {
    if (!service) throw std::runtime_error("no document is open");
    return service->preview(accountId, text, options.delimiter, options.columns(), format, options.parserOptions());
  });
  whenFinished(this, running, [this, generation, service](const QFuture<BankFeedPreviewResult>& done) {
    if (!isCurrent() || generation != previewGeneration_) return;
    try {
      previewResult_ = resultOf(done);
    } catch (...) {
      previewError_ = kCouldNotPreview;
    }
    previewing_ = false;
    refresh();
  });
}

void BankFeedImportPage::runImport() {
  if (busy_ || !documentOpen_ || !targetAccountId_.has_value() || !fileText_.has_value()) return;
  busy_ = true;
  errorText_.reset();
  report_.reset();
  previewResult_.reset();
  dropPreview();
  refresh();

  const qint64 accountId = *targetAccountId_;
  const QString text = *fileText_;
  const StatementImportOptions options = options_;
  const BankFeedFormat format = format_;
  const QFuture<std::optional<QString>> backup =
      started<std::optional<QString>>([this] { return documentManagerOf(container_).snapshotBeforeImport(); });
  whenFinished(this, backup, [=, this](const QFuture<std::optional<QString>>& taken) {
    if (!isCurrent()) return;
    try {
      rethrowIfFailed(taken);
    } catch (...) {
      finishImport(QtFuture::makeExceptionalFuture<BankFeedImportReport>(std::current_exception()));
      return;
    }
    const std::shared_ptr<BankFeedImportService> service = container_.read(bankFeedImportServiceProvider);
    const QFuture<BankFeedImportReport> running = started<BankFeedImportReport>([&] {
      if (!service) throw std::runtime_error("no document is open");
      return service->run(accountId, text, options.delimiter, options.columns(), format, options.parserOptions());
    });
    whenFinished(this, running, [this, service](const QFuture<BankFeedImportReport>& done) { finishImport(done); });
  });
}

void BankFeedImportPage::finishImport(const QFuture<BankFeedImportReport>& done) {
  if (!isCurrent()) return;
  busy_ = false;
  try {
    report_ = resultOf(done);
  } catch (...) {
    errorText_ = kImportFailed;
    refresh();
    return;
  }
  previewResult_.reset();
  delete reportCard_;
  reportCard_ = new ReportCard(*report_, this);
  reportSlot_->addWidget(reportCard_);
  reportCard_->show();
  refresh();
  refreshImportDoctorNotice(container_, this);
}

void BankFeedImportPage::refresh() {
  if (!report_.has_value() && reportCard_ != nullptr) {
    delete reportCard_;
    reportCard_ = nullptr;
  }
  choose_->setEnabled(!busy_);
  fileLabel_->setVisible(fileName_.has_value());
  fileLabel_->setFullText(fileName_.value_or(QString()));
  const bool showFormat = format_ != BankFeedFormat::unknown && fileName_.has_value();
  formatLine_->setVisible(showFormat);
  formatLine_->setText(showFormat ? QStringLiteral("Format detected: ") + formatName(format_) : QString());
  errorLine_->setVisible(errorText_.has_value());
  errorLine_->setText(errorText_.value_or(QString()));

  const bool options = canImport();
  optionsPanel_->setVisible(options);
  previewPanel_->setVisible(options);
  if (options) {
    optionsPanel_->setInputs(format_, options_,
                             format_ == BankFeedFormat::csv && fileText_.has_value()
                                 ? csvHeaderCells(*fileText_, options_.delimiter)
                                 : QStringList());
    previewPanel_->setState(previewing_, previewError_, previewResult_, marks_);
  }
  busyIndicator_->setVisible(busy_);
  import_->setVisible(!busy_);
  // A file with nothing to add or mark has nothing to import.
  const bool nothingToImport =
      previewResult_.has_value() && previewResult_->fresh.isEmpty() && previewResult_->duplicates.isEmpty();
  import_->setEnabled(documentOpen_ && targetAccountId_.has_value() && fileText_.has_value() &&
                      format_ != BankFeedFormat::unknown && !nothingToImport);
}

}  // namespace pv
