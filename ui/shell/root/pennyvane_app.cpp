#include "ui/shell/root/pennyvane_app.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QStackedLayout>
#include <QVariantAnimation>

#include <memory>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "documents/launch/document_open_channel.h"
#include "documents/launch/launch_restore.h"
#include "documents/launch/launch_state.h"
#include "ui/calculators/dialogs/show_calculators.h"
#include "ui/documents/archive/archive_command.h"
#include "ui/documents/doctor/doctor_dialog.h"
#include "ui/foundation/design/dialog_placement.h"
#include "app/preferences/language_preference.h"
#include "app/preferences/number_format_preference.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "app/state/database_provider.h"
#include "app/state/platform_values.h"
#include "app/state/telemetry_values.h"
#include "app/state/document_session.h"
#include "app/state/onboarding_services.h"
#include "app/state/telemetry.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/menu/app_menu_bar.h"
#include "ui/shell/root/launch_placeholder.h"
#include "ui/shell/root/split_number_marks.h"
#include "ui/shell/welcome/welcome_page.h"
#include "ui/shell/window/window_state.h"

namespace pv {
namespace {

constexpr int kThemeChangeMs = 200;
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

QColor blend(const QColor& from, const QColor& to, double t) {
  const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                          mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

QPalette blend(const QPalette& from, const QPalette& to, double t) {
  QPalette mixed = to;
  for (const QPalette::ColorGroup group : kGroups) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto r = static_cast<QPalette::ColorRole>(role);
      if (r == QPalette::NoRole) continue;
      mixed.setColor(group, r, blend(from.color(group, r), to.color(group, r), t));
    }
  }
  return mixed;
}

// The locale in use: the chosen one, else the system's when it is offered,
// else the first offered.
Locale effectiveLocale(const std::optional<Locale>& chosen, const std::vector<Locale>& offered) {
  if (chosen.has_value()) return *chosen;
  const Locale system{QLocale::languageToCode(QLocale::system().language()),
                      QLocale::territoryToCode(QLocale::system().territory())};
  for (const Locale& each : offered) {
    if (each.languageCode() == system.languageCode()) return system;
  }
  return offered.empty() ? Locale{QStringLiteral("en"), QString()} : offered.front();
}

// Shows the import screen over `over`; nothing waits for it.
void openImportScreen(StateContainer& container, QWidget* over) {
  try {
    (void)container.read(importPageOpenerProvider)->openImportPage(over);
  } catch (...) {
    // The screen could not be built: nothing opens.
  }
}

}  // namespace

PennyvaneApp::PennyvaneApp(StateContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      stack_(new QStackedLayout(this)),
      catalogueSync_(new LiveCatalogueSync(container, this)),
      paletteBefore_(QApplication::palette()),
      themeChange_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("applicationRoot"));
  // Every dialog of the application sits centred on its window.
  new DialogPlacement(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  themeChange_->setDuration(kThemeChangeMs);
  themeChange_->setStartValue(0.0);
  themeChange_->setEndValue(1.0);

  container.observe(this, themeControllerProvider, [this](const ThemeChoice& choice) { applyTheme(choice); });
  container.observe(this, appLocaleProvider, [this](const std::optional<Locale>&) { applyLanguage(); });
  container.observe(this, enabledLanguagesProvider, [this](const std::vector<Locale>&) { applyLanguage(); });
  container.observe(this, numberMarksProvider, [this](const NumberMarks& marks) { setSplitNumberMarks(*this, marks); });
  container.observe(this, documentManagerProvider, [this](const DocumentSession&) {
    showTitle();
    choosePage();
  });
  container.observe(this, launchCoverProvider, [this](bool) { choosePage(); });
  container.observe(this, launchFileCoverProvider, [this](bool) { choosePage(); });
  // The menu and its messages, in every state of the root.
  MenuFlows flows;
  flows.archive = [&container](QWidget* context) { (void)runArchiveFromMenu(context, container); };
  flows.checkDocument = [&container](QWidget* context) { (void)showDoctorDialog(context, container); };
  flows.import = [&container](QWidget* context) { openImportScreen(container, context); };
  flows.loanCalculator = [&container](QWidget* context) { (void)showLoanCalculator(context, container); };
  flows.mortgageCalculator = [&container](QWidget* context) { (void)showMortgageCalculator(context, container); };
  flows.savingsCalculator = [&container](QWidget* context) { (void)showSavingsCalculator(context, container); };
  (void)new AppMenuBar(container, this, nullptr, std::move(flows));
}

PennyvaneApp::~PennyvaneApp() {
  themeChange_->stop();
  if (themed_) restoreAppLook(lookBefore_);
}

bool PennyvaneApp::event(QEvent* event) {
  // The title belongs to the window the root is placed in.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    if (QWidget* shown = window(); shown != this) shown->setWindowTitle(title_);
  }
  return QWidget::event(event);
}

void PennyvaneApp::choosePage() {
  const bool closed = container_.read(documentManagerProvider).closed;
  const bool covered = container_.read(launchCoverProvider) || container_.read(launchFileCoverProvider);
  const Page next = closed ? Page::welcome : covered ? Page::launchPlaceholder : Page::shell;
  if (chosen_ && next == page_) return;
  chosen_ = true;
  page_ = next;
  QWidget* made = nullptr;
  switch (next) {
    case Page::welcome:
      made = new WelcomePage(container_, this, {}, {},
                             [this](QWidget* over) { openImportScreen(container_, over); });
      break;
    case Page::launchPlaceholder:
      made = new LaunchPlaceholder(container_.read(assetsFolderProvider), this);
      break;
    case Page::shell:
      made = new AppShell(container_, this);
      break;
  }
  stack_->addWidget(made);
  stack_->setCurrentWidget(made);
  if (QWidget* old = std::exchange(current_, made)) {
    stack_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
}

void PennyvaneApp::showTitle() {
  const QString name = container_.read(documentManagerProvider).name;
  title_ = composeWindowTitle(name.isEmpty() ? QStringLiteral("Pennyvane") : name);
  setWindowTitle(title_);
  if (QWidget* shown = window(); shown != this) shown->setWindowTitle(title_);
}

void PennyvaneApp::applyTheme(const ThemeChoice& choice) {
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = paletteBefore_.color(QPalette::Window).lightness() < 128;
  const AppTheme theme = dark ? choice.dark() : choice.light();
  const QPalette target = theme.palette();
  themeChange_->stop();
  QObject::disconnect(themeChange_, nullptr, this, nullptr);
  if (!themed_) {
    // The first theme applies at once: nothing was drawn in another.
    themed_ = true;
    shownPalette_ = target;
    lookBefore_ = installAppTheme(theme);
    return;
  }
  const QPalette from = shownPalette_;
  QObject::connect(themeChange_, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& t) {
    shownPalette_ = blend(from, target, t.toDouble());
    QApplication::setPalette(shownPalette_);
  });
  // The palette fades; the style's shapes take the new scheme at the end.
  QObject::connect(themeChange_, &QVariantAnimation::finished, this, [this, target, theme] {
    shownPalette_ = target;
    (void)installAppTheme(theme);
  });
  themeChange_->start();
}

void PennyvaneApp::applyLanguage() {
  const Locale inUse = effectiveLocale(container_.read(appLocaleProvider), container_.read(enabledLanguagesProvider));
  const QString name = syncIntlDefaultLocale(inUse);
  setLocale(QLocale(name));
  setLocalizationScope(*this, appLocalizationsFor(QLocale(name)));
  catalogueSync_->rebuilt();
}

std::vector<std::function<void(StateContainer&)>> launchAfterFirstFrame() {
  auto channel = std::make_shared<QFuture<void>>();
  return {
      [channel](StateContainer& container) { *channel = wireDocumentOpenChannel(container); },
      [channel](StateContainer& container) { releaseLaunchFileCover(container, *channel); },
      [channel](StateContainer& container) {
        StateContainer* const held = &container;
        // Watched: the restore may finish on a document's worker.
        whenFinished(container.read(launchContextProvider).get(), restoreLastActiveDocument(container, *channel),
                     [held](const QFuture<void>& done) {
                       if (const std::exception_ptr failure = failureOf(done)) {
                         held->read(crashReporterProvider)->recordError(failure, QString(), {});
                       }
                     });
      },
  };
}

}  // namespace pv
