#include "ui/settings/software_update/loftdesk_update_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/clock.h"
#include "update/notices/update_ready_notices.h"
#include "update/status/update_engine_status.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_rows.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QWidget* infoLine(const QString& name, const QString& caption, const QString& value, QWidget* parent) {
  return pv::infoLine(u"update"_s, name, caption, value, parent);
}

QWidget* diagnosticNotice(const QString& name, const QString& message, QWidget* parent) {
  return pv::diagnosticNotice(u"update"_s, name, message, parent);
}

}  // namespace

QString formatLastChecked(const AppLocalizations& texts, const std::optional<QDateTime>& lastChecked,
                          const QDateTime& now) {
  if (!lastChecked) return u"never"_s;
  const qint64 minutes = lastChecked->secsTo(now) / 60;  // toward zero
  if (minutes < 1) return u"just now"_s;
  if (minutes < 60) return texts.commonAgoMinutes(static_cast<int>(minutes));
  const qint64 hours = minutes / 60;
  if (hours < 24) return texts.commonAgoHours(static_cast<int>(hours));
  return texts.commonAgoDays(static_cast<int>(hours / 24));
}

QString checkButtonLabel(const UpdateEngineStatus& status) {
  if (!status.checking) return u"Check for updates now"_s;
  switch (status.phase.value_or(UpdateCyclePhase::checking)) {
    case UpdateCyclePhase::downloading: return u"Downloading…"_s;
    case UpdateCyclePhase::verifying: return u"Verifying…"_s;
    case UpdateCyclePhase::checking: break;
  }
  return u"Checking…"_s;
}

LoftdeskUpdateSection::LoftdeskUpdateSection(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"LoftdeskUpdateSection"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  container_.observe(this, autoUpdateEnabledProvider, [this](bool) { rebuild(); });
  container_.observe(this, updateEngineStatusProvider, [this](const UpdateEngineStatus&) { rebuild(); });
  container_.observe(this, runningVersionProvider, [this](const AsyncValue<std::optional<QString>>&) { rebuild(); });
}

void LoftdeskUpdateSection::rebuild() {
  if (body_ != nullptr) {
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  body_->setObjectName(u"update-section-body"_s);
  layout()->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  if (!container_.read(autoUpdateEnabledProvider)) {
    QLabel* off = mutedLabel(u"Updates are off in beta builds. You'll get each new beta directly."_s, body_);
    off->setObjectName(u"update-beta-off"_s);
    off->setWordWrap(true);
    column->addWidget(off);
    column->addStretch(1);
    return;
  }
  const UpdateEngineStatus status = container_.read(updateEngineStatusProvider);
  const std::shared_ptr<const AppLocalizations> texts = container_.read(liveCatalogueProvider);
  const AsyncValue<std::optional<QString>> running = container_.read(runningVersionProvider);
  const std::optional<QString> version = running.hasData() ? running.value() : std::nullopt;
  column->addWidget(infoLine(u"installed"_s, u"Installed"_s, version.value_or(u"—"_s), body_));
  if (status.readyToInstallVersion) {
    column->addWidget(infoLine(u"available"_s, u"Available"_s,
                               texts->settingsUpdateReadyOnRestart(*status.readyToInstallVersion), body_));
  }
  column->addWidget(infoLine(u"channel"_s, u"Channel"_s, u"stable"_s, body_));
  column->addWidget(infoLine(u"last-checked"_s, u"Last checked"_s,
                             formatLastChecked(*texts, status.lastCheckedAt, container_.read(updateClockProvider)->now()),
                             body_));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* check = new QPushButton(checkButtonLabel(status), body_);
  check->setObjectName(u"update-check-button"_s);
  check->setIcon(style()->standardIcon(status.checking ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
  check->setEnabled(!status.checking && !status.readyToInstallVersion);
  connect(check, &QPushButton::clicked, this,
          [this] { (void)container_.controller(updateEngineStatusProvider).runOneCycle(); });
  buttons->addWidget(check);
  if (status.readyToInstallVersion) {
    auto* restart = new QPushButton(u"Restart to update"_s, body_);
    restart->setObjectName(u"update-restart-button"_s);
    restart->setDefault(true);
    restart->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(restart, &QPushButton::clicked, this,
            [this] { (void)container_.controller(updateEngineStatusProvider).restartToUpdate(); });
    buttons->addWidget(restart);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);

  if (status.signatureFailureDiagnosticTripped) {
    column->addWidget(diagnosticNotice(u"unavailable"_s, u"Updates are currently unavailable."_s, body_));
  }
  if (status.staleDiagnosticTripped) {
    column->addWidget(diagnosticNotice(
        u"stale"_s, u"Updates may be blocked — this app hasn't confirmed a fresh update feed in a while."_s, body_));
  }
  if (status.installFailureDiagnosticTripped) {
    column->addWidget(diagnosticNotice(u"install-failed"_s,
                                       u"A recent update failed to install and won't be retried — a newer update "
                                       u"will still be offered when available."_s,
                                       body_));
  }
  column->addStretch(1);
}

QWidget* softwareUpdateTab(StateContainer& container, QWidget* parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addWidget(new SectionTitle(u"Software Update"_s, content));
  column->addWidget(new LoftdeskUpdateSection(container, content));
  column->addStretch(1);
  return settingsTabBody(content, parent);
}

}  // namespace pv
