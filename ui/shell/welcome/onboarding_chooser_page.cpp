#include "ui/shell/welcome/onboarding_chooser_page.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/resilience.h"
#include "documents/encryption/background_work.h"
#include "ui/foundation/design/brand_mark.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/state/platform_values.h"
#include "app/state/document_session.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/shell/welcome/onboarding_services.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

QPushButton* choice(const QString& text, const QString& name, QWidget* parent) {
  auto* made = new QPushButton(literalText(text), parent);
  made->setObjectName(name);
  return made;
}

}  // namespace

OnboardingChooserPage::OnboardingChooserPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), closed_(std::make_shared<QPromise<void>>()) {
  closed_->start();
  setObjectName(QStringLiteral("onboardingChooser"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Covers the shell below it.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);

  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("onboardingColumn"));
  column->setMaximumWidth(460);
  auto* items = new QVBoxLayout(column);
  items->setSpacing(12);
  items->addWidget(new BrandMark(container.read(assetsFolderProvider), 56, column), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Welcome to Pennyvane Loftdesk"), column);
  title->setObjectName(QStringLiteral("onboardingTitle"));
  QFont larger = title->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  larger.setBold(true);
  title->setFont(larger);
  items->addWidget(title, 0, Qt::AlignHCenter);
  auto* subtitle = new QLabel(QStringLiteral("Let's get your data in \u2014 or just start exploring."), column);
  subtitle->setObjectName(QStringLiteral("onboardingSubtitle"));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  items->addWidget(subtitle, 0, Qt::AlignHCenter);

  import_ = choice(QStringLiteral("Import my Pennyvane data\u2026"), QStringLiteral("onboardingImport"), column);
  import_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  import_->setDefault(true);
  items->addWidget(import_);
  sample_ = choice(QStringLiteral("Load sample data"), QStringLiteral("onboardingLoadSample"), column);
  items->addWidget(sample_);
  fresh_ = choice(QStringLiteral("Start fresh"), QStringLiteral("onboardingStartFresh"), column);
  fresh_->setFlat(true);
  items->addWidget(fresh_, 0, Qt::AlignHCenter);

  connect(import_, &QPushButton::clicked, this, &OnboardingChooserPage::importData);
  connect(sample_, &QPushButton::clicked, this, &OnboardingChooserPage::loadSample);
  connect(fresh_, &QPushButton::clicked, this, [this] {
    if (!busy_) close();
  });

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(32, 32, 32, 32);
  page->addStretch();
  page->addWidget(column, 0, Qt::AlignHCenter);
  page->addStretch();
}

OnboardingChooserPage::~OnboardingChooserPage() {
  if (!closed_->future().isFinished()) closed_->finish();
}

void OnboardingChooserPage::showOver(QWidget* window) {
  if (window != nullptr) {
    setParent(window);
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  show();
  raise();
  setFocus();
}

QFuture<void> OnboardingChooserPage::closed() const { return closed_->future(); }

void OnboardingChooserPage::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && !closed_->future().isFinished()) closed_->finish();
}

bool OnboardingChooserPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void OnboardingChooserPage::setBusy(bool busy) {
  busy_ = busy;
  for (QPushButton* each : {import_, sample_, fresh_}) each->setEnabled(!busy);
}

void OnboardingChooserPage::importData() {
  if (busy_) return;
  QFuture<void> page;
  try {
    page = container_.read(importPageOpenerProvider)->openImportPage(this);
  } catch (...) {
    page = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  setBusy(true);
  // However the import screen ended, the user has made their choice.
  whenFinished(this, page, [this](const QFuture<void>&) {
    setBusy(false);
    if (isVisible()) close();
  });
}

void OnboardingChooserPage::loadSample() {
  if (busy_) return;
  // The document is held until the load ends, whatever becomes of the page.
  StartedSampleLoad started = startSampleLoad(container_);
  setBusy(true);
  const QPointer<OnboardingChooserPage> self(this);
  whenFinished(started.loading, [self, db = started.db](const QFuture<SampleLoadResult>& done) {
    OnboardingChooserPage* const page = self.data();
    if (page == nullptr) return;
    page->setBusy(false);
    SampleLoadResult result;
    try {
      result = sampleLoadResultOf(done);
    } catch (...) {
      const Fault fault = classifyFault(std::current_exception());
      page->showFailure(page->container_.read(liveCatalogueProvider)->onboardingSampleLoadFailed(fault.message()));
      return;
    }
    if (result.success) {
      if (page->isVisible()) page->close();
      return;
    }
    const QString message = result.message.value_or(QString());
    page->showFailure(message.isEmpty() ? QStringLiteral("Could not load sample.") : message);
  });
}

void OnboardingChooserPage::showFailure(const QString& message) {
  SnackBarHost* host = nearestSnackBarHost(this);
  if (host == nullptr) {
    // Without the window's message area the page carries its own.
    host = new SnackBarHost(this, std::make_shared<SystemClock>());
    host->setObjectName(QStringLiteral("onboardingMessageArea"));
  }
  (void)showFailureSnackBarOnce(*host, message);
}

}  // namespace pv
