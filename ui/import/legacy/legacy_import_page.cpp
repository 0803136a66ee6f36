#include "ui/import/legacy/legacy_import_page.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "import/legacy/windows_1252.h"
#include "investments/state/currency_state.h"
#include "ledger/payees/payee_tidy_state.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/import/import_services.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/panels/import_futures.h"
#include "ui/lists/payees/payee_tidy_preview.h"

namespace pv {

namespace {

const QString kNotAnExport = QStringLiteral(
    "This file isn't a recognized Pennyvane export. Choose a full-database export (JSON or native XML).");
const QString kCouldNotOpen = QStringLiteral("Couldn't open the file. ");
const QString kNotCompleted = QStringLiteral("The import could not be completed. ");
const QString kStashedTitle = QStringLiteral("Stashed for a later pass (kept, not dropped)");
const QString kTidyFailed = QStringLiteral(
    "Your payees were imported as they are; the tidy could not run. You can try again from Payees \u25B8 Tidy "
    "payees\u2026");

using Counts = std::vector<std::pair<QString, qint64>>;

Counts above0(const CountMap& counts) {
  Counts listed;
  for (const auto& [key, n] : counts) {
    if (n > 0) listed.emplace_back(key, n);
  }
  return listed;
}

QFuture<bool> askEmpty(const std::shared_ptr<ImportService>& service) {
  return started<bool>([&] {
    if (!service) throw std::runtime_error("no document is open");
    return service->isEmptyDocument();
  });
}

QLabel* titleText(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = importText(text, parent, QFont::Bold, 1.3);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QWidget* countCard(const QString& title, const Counts& counts, const char* name, QWidget* parent) {
  auto* card = new CountCard(parent->style()->standardIcon(QStyle::SP_FileDialogListView), title, counts, parent);
  card->setObjectName(QString::fromLatin1(name));
  return card;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent, bool filled) {
  auto* made = new QPushButton(literalText(text), parent);
  made->setObjectName(QString::fromLatin1(name));
  made->setDefault(filled);
  made->setFlat(!filled);
  return made;
}

// The tidy's import: a fresh plan over the document, then its apply.
QFuture<PayeeTidyOutcome> tidyDocument(const std::shared_ptr<PayeeTidyService>& tidy) {
  if (!tidy) return QtFuture::makeExceptionalFuture<PayeeTidyOutcome>(
      std::make_exception_ptr(std::runtime_error("no document is open")));
  auto outcome = std::make_shared<QPromise<PayeeTidyOutcome>>();
  outcome->start();
  whenFinished(started<PayeeTidyPlan>([&] { return tidy->plan(); }),
               [tidy, outcome](const QFuture<PayeeTidyPlan>& planned) {
                 QFuture<PayeeTidyOutcome> applied;
                 try {
                   PayeeTidyPlan plan = resultOf(planned);
                   applied = tidy->apply(std::move(plan));
                 } catch (...) {
                   outcome->setException(std::current_exception());
                   outcome->finish();
                   return;
                 }
                 whenFinished(applied, [tidy, outcome](const QFuture<PayeeTidyOutcome>& done) {
                   try {
                     outcome->addResult(resultOf(done));
                   } catch (...) {
                     outcome->setException(std::current_exception());
                   }
                   outcome->finish();
                 });
               });
  return outcome->future();
}

}  // namespace

FileTypeGroup legacyExportFileTypeGroup() {
  return {QStringLiteral("Pennyvane export"),
          {QStringLiteral("json"), QStringLiteral("xml")},
          QStringList{QStringLiteral("public.json"), QStringLiteral("public.xml")}};
}

LegacyTidyPreview legacyTidyPreview(const ImportPlan& plan) {
  std::map<qint64, qint64> uses;
  for (const PlanTransaction& transaction : plan.transactions) {
    if (transaction.payeeLegacyId.has_value()) ++uses[*transaction.payeeLegacyId];
  }
  LegacyTidyPreview preview;
  std::vector<TidyPayee> payees;
  payees.reserve(plan.payees.size());
  for (const PlanPayee& payee : plan.payees) {
    preview.payeeNames[payee.legacyId] = payee.name;
    const auto used = uses.find(payee.legacyId);
    payees.push_back({payee.legacyId, payee.name, used == uses.end() ? 0 : used->second});
  }
  const std::vector<TidyRule> rules = tidyRulesFromPayload(plan.stashPayload);
  preview.plan = planPayeeTidy(payees, rules);
  return preview;
}

bool tidyChangesAnything(const PayeeTidyPlan& plan) {
  return plan.stats.payeesAfter < plan.stats.payeesBefore || !plan.changes.empty();
}

QString importResultLine(const ImportReport& report) {
  QString line = QStringLiteral("Imported %1 accounts and %2 transactions.")
                     .arg(QString::number(report.accounts()), QString::number(report.transactions()));
  if (report.totalStashed() >= 1) {
    line += QStringLiteral(" %1 items were stashed for a later pass.").arg(QString::number(report.totalStashed()));
  }
  if (report.hasWarnings()) {
    line += QStringLiteral(" %1 warning(s) \u2014 see your import log.").arg(QString::number(report.warnings().size()));
  }
  return line;
}

LegacyImportPage::LegacyImportPage(StateContainer& container, std::shared_ptr<const ImportPlan> plan,
                                   std::optional<QString> fileName, QWidget* parent)
    : PushedImportPage(QStringLiteral("legacy-import-page"), parent),
      container_(container),
      fileName_(std::move(fileName)) {
  column_ = buildImportPage(this, QStringLiteral("Import Pennyvane data"), true).column;
  container_.observe(this, numberMarksProvider, [this](const NumberMarks& marks) {
    if (marks == marks_) return;
    marks_ = marks;
    refresh();
  });
  refresh();
  // Right after the set-up.
  QMetaObject::invokeMethod(
      this, [this, plan = std::move(plan)]() mutable { loadPlan(std::move(plan)); }, Qt::QueuedConnection);
}

void LegacyImportPage::loadPlan(std::shared_ptr<const ImportPlan> plan) {
  if (!isCurrent()) return;
  if (!plan) {
    // Nothing was handed over: the user picks an export.
    busy_ = false;
    refresh();
    return;
  }
  showPlan(std::move(plan), fileName_);
}

void LegacyImportPage::showPlan(std::shared_ptr<const ImportPlan> plan, std::optional<QString> fileName) {
  const quint64 generation = pickGeneration_;
  std::shared_ptr<ImportService> service;
  QFuture<bool> asking;
  try {
    service = container_.read(importServiceProvider);
    asking = askEmpty(service);
  } catch (...) {
    asking = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  // The service lives until it has answered.
  whenFinished(this, asking,
               [this, generation, service, plan = std::move(plan),
                fileName = std::move(fileName)](const QFuture<bool>& asked) {
                 if (!isCurrent() || generation != pickGeneration_) return;
                 try {
                   documentEmpty_ = resultOf(asked);
                 } catch (...) {
                   // Nothing can be imported while the document cannot say.
                   documentEmpty_.reset();
                   errorText_ = kNotCompleted + classifyFault(std::current_exception()).message();
                 }
                 plan_ = plan;
                 tidyPreview_ = legacyTidyPreview(*plan_);
                 fileName_ = fileName;
                 busy_ = false;
                 refresh();
               });
}

void LegacyImportPage::failPick(const QString& text) {
  errorText_ = text;
  busy_ = false;
  refresh();
}

void LegacyImportPage::pickFile() {
  if (busy_) return;
  busy_ = true;
  ++pickGeneration_;
  errorText_.reset();
  plan_.reset();
  result_.reset();
  tidyOutcome_.reset();
  tidyFailure_.reset();
  refresh();

  const QPointer<LegacyImportPage> self(this);
  std::optional<QString> path;
  try {
    path = container_.read(importFilePickerProvider)(this, pickerTypeGroup(legacyExportFileTypeGroup()));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self.isNull() || !isCurrent()) return;
    failPick(kCouldNotOpen + classifyFault(failure).message());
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
    failPick(kCouldNotOpen + classifyFault(std::current_exception()).message());
    return;
  }
  const QString fileName = QFileInfo(*path).fileName();
  const quint64 generation = pickGeneration_;
  // A large export takes a while to read: the window stays responsive.
  const QFuture<std::shared_ptr<const ImportPlan>> parsed = QtConcurrent::run([bytes = std::move(bytes)] {
    const QString text = decodeLegacyText(bytes);
    return std::make_shared<const ImportPlan>(parseLegacyExport(text));
  });
  whenFinished(this, parsed, [this, generation, fileName](const QFuture<std::shared_ptr<const ImportPlan>>& done) {
    if (!isCurrent() || generation != pickGeneration_) return;
    std::shared_ptr<const ImportPlan> plan;
    try {
      plan = resultOf(done);
    } catch (...) {
      // The reader's own message means nothing to the user.
      failPick(kNotAnExport);
      return;
    }
    showPlan(std::move(plan), fileName);
  });
}

void LegacyImportPage::run() {
  if (busy_ || !plan_ || documentEmpty_ != true) return;
  busy_ = true;
  errorText_.reset();
  refresh();

  const QPointer<LegacyImportPage> self(this);
  StateContainer* const graph = &container_;
  // The chain may end after the graph has gone (and the page with it).
  const std::weak_ptr<const void> lifetime = container_.lifetime();
  const std::shared_ptr<const ImportPlan> plan = plan_;
  const bool tidy = tidyChoice_ && tidyPreview_.has_value() && tidyChangesAnything(tidyPreview_->plan);
  const std::shared_ptr<ImportService> service = container_.read(importServiceProvider);
  // The page while it is shown, else null.
  auto shown = [self, lifetime]() -> LegacyImportPage* {
    if (lifetime.expired()) return nullptr;
    LegacyImportPage* const page = self.data();
    return page != nullptr && page->isCurrent() ? page : nullptr;
  };
  auto failed = [shown](const std::exception_ptr& error) {
    LegacyImportPage* const page = shown();
    if (page == nullptr) return;
    page->errorText_ = kNotCompleted + classifyFault(error).message();
    page->busy_ = false;
    page->refresh();
  };
  auto finished = [shown, graph](const ImportResult& result, std::optional<PayeeTidyOutcome> outcome,
                                 bool tidyFailed) {
    LegacyImportPage* const page = shown();
    if (page == nullptr) return;
    page->result_ = result;
    page->tidyOutcome_ = std::move(outcome);
    if (tidyFailed) page->tidyFailure_ = kTidyFailed;
    page->busy_ = false;
    page->refresh();
    if (!result.success) return;
    refreshImportDoctorNotice(*graph, page);
  };

  // Unowned from here on: the base currency is read again even when the page
  // has closed meanwhile.
  const QFuture<std::optional<QString>> backup =
      started<std::optional<QString>>([graph] { return documentManagerOf(*graph).snapshotBeforeImport(); });
  whenFinished(backup, [=](const QFuture<std::optional<QString>>& taken) {
    try {
      rethrowIfFailed(taken);
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    const QFuture<ImportResult> running = started<ImportResult>([&] {
      if (!service) throw std::runtime_error("no document is open");
      return service->run(plan);
    });
    whenFinished(running, [=](const QFuture<ImportResult>& done) {
      ImportResult result;
      try {
        result = resultOf(done);
      } catch (...) {
        failed(std::current_exception());
        return;
      }
      if (!result.success) {
        finished(result, std::nullopt, false);
        return;
      }
      if (lifetime.expired()) return;
      if (graph->holds(defaultCurrencyProvider)) graph->controller(defaultCurrencyProvider).reload();
      if (!tidy) {
        finished(result, std::nullopt, false);
        return;
      }
      QFuture<PayeeTidyOutcome> tidied;
      try {
        tidied = tidyDocument(graph->read(payeeTidyServiceProvider));
      } catch (...) {
        tidied = QtFuture::makeExceptionalFuture<PayeeTidyOutcome>(std::current_exception());
      }
      whenFinished(tidied, [=](const QFuture<PayeeTidyOutcome>& applied) {
        try {
          finished(result, resultOf(applied), false);
        } catch (...) {
          // The import stands.
          finished(result, std::nullopt, true);
        }
      });
    });
  });
}

void LegacyImportPage::showTidyPreview() {
  if (!tidyPreview_) return;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("import-tidy-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("What the tidy changes"));
  dialog->resize(560, 520);
  auto* layout = new QVBoxLayout(dialog);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("import-tidy-dialog-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new PayeeTidyPreviewList(tidyPreview_->plan, tidyPreview_->payeeNames, kTidyGroupLimit, marks_, scroll);
  list->setObjectName(QStringLiteral("import-tidy-dialog-list"));
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("import-tidy-dialog-close"));
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog->open();
}

void LegacyImportPage::goToRegister() {
  (void)goToDestination(container_, DestinationId::register_);
  // The import page that routed the file lies below: both go.
  closeToWindow();
}

void LegacyImportPage::refresh() {
  QWidget* next = nullptr;
  if (result_.has_value()) {
    next = resultView();
  } else if (!plan_) {
    next = pickView();
  } else {
    next = previewView();
  }
  replaceImportView(column_, view_, next);
}

void LegacyImportPage::addFoot(QWidget* view, QVBoxLayout* column) {
  if (busy_) column->addWidget(busyBar(QStringLiteral("import-busy"), view));
  if (errorText_.has_value()) {
    auto* error = new ErrorCard(*errorText_, view);
    error->setObjectName(QStringLiteral("import-error"));
    column->addWidget(error);
  }
}

QWidget* LegacyImportPage::pickView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-pick-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(titleText(QStringLiteral("Bring your data over"), "import-pick-title", view));
  QLabel* text = importText(
      QStringLiteral("Choose a full-database Pennyvane export (JSON or native XML). Accounts, transactions, "
                     "transfers, splits, payees and categories come across; anything Loftdesk can't store yet "
                     "(investments, bills, budgets, tags\u2026) is preserved and reported, never dropped. Import is "
                     "available into an empty document."),
      view);
  text->setObjectName(QStringLiteral("import-pick-text"));
  text->setWordWrap(true);
  column->addWidget(text);
  QPushButton* choose = button(QStringLiteral("Choose file\u2026"), "import-choose-file", view, true);
  choose->setEnabled(!busy_);
  connect(choose, &QPushButton::clicked, this, &LegacyImportPage::pickFile);
  column->addWidget(choose, 0, Qt::AlignLeft);
  addFoot(view, column);
  column->addStretch(1);
  return view;
}

QWidget* LegacyImportPage::tidyCard(QWidget* parent) {
  QWidget* card = importCard(QStringLiteral("import-tidy-card"), parent);
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  auto* check = new QCheckBox(QStringLiteral("Tidy payee names (recommended)"), card);
  check->setObjectName(QStringLiteral("import-tidy-check"));
  check->setChecked(tidyChoice_);
  check->setEnabled(!busy_);
  connect(check, &QCheckBox::toggled, this, [this](bool on) { tidyChoice_ = on; });
  layout->addWidget(check);
  const PayeeTidyStats& stats = tidyPreview_->plan.stats;
  QLabel* summary = importText(
      QStringLiteral("%1 payees become %2. Bank text in payee names is cleaned and repeats are merged; nothing is "
                     "deleted and you can undo it.")
          .arg(groupedNumber(stats.payeesBefore, marks_), groupedNumber(stats.payeesAfter, marks_)),
      card, -1, 0.9);
  summary->setObjectName(QStringLiteral("import-tidy-summary"));
  summary->setWordWrap(true);
  const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                     style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  summary->setContentsMargins(indent, 0, 0, 0);
  layout->addWidget(summary);
  QPushButton* preview = button(QStringLiteral("See what changes"), "import-tidy-preview", card, false);
  connect(preview, &QPushButton::clicked, this, &LegacyImportPage::showTidyPreview);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(indent, 0, 0, 0);
  row->addWidget(preview);
  row->addStretch(1);
  layout->addLayout(row);
  return card;
}

QWidget* LegacyImportPage::previewView() {
  const ImportReport& report = plan_->report;
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-preview-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(titleText(QStringLiteral("Preview"), "import-preview-title", view));
  QLabel* name = importText(fileName_.value_or(QString()), view, -1, 0.9);
  name->setObjectName(QStringLiteral("import-file-name"));
  column->addWidget(name);
  if (documentEmpty_ == false) {
    auto* refused = new ErrorCard(QString::fromUtf8(kImportNeedsEmptyDocument), view);
    refused->setObjectName(QStringLiteral("import-has-accounts"));
    column->addWidget(refused);
  }
  column->addWidget(countCard(QStringLiteral("Will import"), above0(report.importedCounts()), "import-will-import", view));
  if (tidyPreview_ && tidyChangesAnything(tidyPreview_->plan)) column->addWidget(tidyCard(view));
  if (const Counts stashed = above0(report.stashedCounts()); !stashed.empty()) {
    column->addWidget(countCard(kStashedTitle, stashed, "import-stashed", view));
  }
  if (report.hasWarnings()) {
    auto* warnings = new WarningsCard(report.warnings(), view);
    warnings->setObjectName(QStringLiteral("import-warnings"));
    column->addWidget(warnings);
  }
  auto* row = new QHBoxLayout;
  QPushButton* import = button(QStringLiteral("Import"), "import-run", view, true);
  import->setEnabled(!busy_ && documentEmpty_ == true);
  connect(import, &QPushButton::clicked, this, &LegacyImportPage::run);
  row->addWidget(import);
  QPushButton* other = button(QStringLiteral("Choose a different file"), "import-choose-other", view, false);
  other->setEnabled(!busy_);
  connect(other, &QPushButton::clicked, this, &LegacyImportPage::pickFile);
  row->addWidget(other);
  row->addStretch(1);
  column->addLayout(row);
  addFoot(view, column);
  column->addStretch(1);
  return view;
}

QWidget* LegacyImportPage::resultView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("import-result-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (!result_->success || !result_->report.has_value()) {
    auto* refused = new ErrorCard(result_->message.value_or(QStringLiteral("Import did not run.")), view);
    refused->setObjectName(QStringLiteral("import-refused"));
    column->addWidget(refused);
    QPushButton* back = button(QStringLiteral("Back"), "import-result-back", view, false);
    connect(back, &QPushButton::clicked, this, [this] {
      result_.reset();
      plan_.reset();
      refresh();
    });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch(1);
    return view;
  }
  const ImportReport& report = *result_->report;
  auto* heading = new QHBoxLayout;
  auto* mark = new QLabel(view);
  mark->setObjectName(QStringLiteral("import-result-mark"));
  mark->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(28, 28));
  heading->addWidget(mark);
  heading->addWidget(titleText(QStringLiteral("Import complete"), "import-result-title", view), 1);
  column->addLayout(heading);
  QLabel* line = importText(importResultLine(report), view);
  line->setObjectName(QStringLiteral("import-result-line"));
  line->setWordWrap(true);
  column->addWidget(line);
  if (tidyOutcome_.has_value()) {
    QLabel* tidied = importText(QStringLiteral("Payees tidied: %1 \u2192 %2. You can undo this from Payees \u25B8 "
                                               "Tidy payees\u2026")
                                    .arg(groupedNumber(tidyOutcome_->payeesBefore, marks_),
                                         groupedNumber(tidyOutcome_->payeesAfter, marks_)),
                                view);
    tidied->setObjectName(QStringLiteral("import-tidy-result"));
    tidied->setWordWrap(true);
    column->addWidget(tidied);
  }
  if (tidyFailure_.has_value()) {
    QLabel* failure = importText(*tidyFailure_, view);
    failure->setObjectName(QStringLiteral("import-tidy-failure"));
    failure->setWordWrap(true);
    column->addWidget(failure);
  }
  column->addWidget(countCard(QStringLiteral("Imported"), above0(report.importedCounts()), "import-imported", view));
  if (const Counts stashed = above0(report.stashedCounts()); !stashed.empty()) {
    column->addWidget(countCard(kStashedTitle, stashed, "import-stashed", view));
  }
  QPushButton* go = button(QStringLiteral("Go to the register"), "import-go-register", view, true);
  connect(go, &QPushButton::clicked, this, &LegacyImportPage::goToRegister);
  column->addWidget(go, 0, Qt::AlignLeft);
  column->addStretch(1);
  return view;
}

}  // namespace pv
