#include "ui/cloud/cloud_page.h"

#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/cloud/sync/cloud_sync_actions.h"
#include "ui/cloud/sync/cloud_sync_section.h"
#include "ui/cloud/sync/cloud_sync_words.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

// A tab body: a column in the shared scroll wrapper.
QWidget* scrollingColumn(const QString& name, QWidget* content, QWidget* parent) {
  auto* scroll = new ScrollableReveal(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  if (content != nullptr) {
    content->setParent(inner);
    column->addWidget(content);
  }
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

QPixmap featureIcon(int index, const QColor& colour) {
  constexpr int kSize = 28;
  switch (index) {
    case 0:
      return symbolIcon(Symbol::sync, colour, kSize).pixmap(kSize);
    case 1:
      return symbolIcon(Symbol::share, colour, kSize).pixmap(kSize);
    case 2:
      return appPixmap(AppIcon::inbox, colour, kSize);
    case 3:
      return symbolIcon(Symbol::personAdd, colour, kSize).pixmap(kSize);
    case 4:
      return symbolIcon(Symbol::eye, colour, kSize).pixmap(kSize);
    case 5:
      return symbolIcon(Symbol::bank, colour, kSize).pixmap(kSize);
    default:
      return appPixmap(AppIcon::settings, colour, kSize);
  }
}

QWidget* featureCard(int index, const CloudFeature& feature, bool available, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(u"cloud-feature-"_s + QString::fromLatin1(feature.key));
  card->setFrameShape(QFrame::StyledPanel);
  card->setProperty("available", available);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  auto* icon = new QLabel(card);
  icon->setObjectName(u"cloud-feature-icon"_s);
  icon->setPixmap(featureIcon(index, card->palette().color(QPalette::PlaceholderText)));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout();
  auto* titleRow = new QHBoxLayout();
  QLabel* title = bodyLine(feature.title, "cloud-feature-title", card);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  title->setWordWrap(false);
  titleRow->addWidget(title);
  if (!available) {
    QLabel* chip = smallLine(u"Cloud — coming soon"_s, "cloud-feature-chip", card);
    chip->setWordWrap(false);
    chip->setFrameShape(QFrame::StyledPanel);
    chip->setContentsMargins(6, 1, 6, 1);
    titleRow->addWidget(chip);
  }
  titleRow->addStretch(1);
  text->addLayout(titleRow);
  text->addWidget(mutedLine(feature.description, "cloud-feature-description", card));
  row->addLayout(text, 1);
  if (!available) {
    auto* faded = new QGraphicsOpacityEffect(card);
    faded->setOpacity(0.7);
    card->setGraphicsEffect(faded);
  }
  return card;
}

QWidget* replaceBody(QVBoxLayout* column, QWidget* old, QWidget* next) {
  if (old != nullptr) {
    column->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  column->addWidget(next);
  return next;
}

}  // namespace

const SettableProvider<std::optional<QString>> verifyApproverRequestProvider(u"verifyApproverRequestProvider"_s,
                                                                             std::nullopt);

void openVerifyDeviceOnCloudDevices(StateContainer& container, const QString& deviceId) {
  container.set(verifyApproverRequestProvider, std::optional<QString>(deviceId));
  (void)goToDestination(container, DestinationId::cloudDevices);
}

const std::vector<CloudFeature>& cloudFeatures() {
  static const std::vector<CloudFeature> features{
      {"cloud-sync", u"Cloud Sync"_s,
       u"Keep your finances automatically in sync across all your Macs and PCs. End-to-end encrypted — only you can "
       u"read your data."_s},
      {"mobile-mirror", u"Mobile Mirror"_s,
       u"View your accounts and recent transactions on your iPhone or iPad while your document lives on the "
       u"desktop."_s},
      {"slipbox", u"Pennyvane Slipbox Integration"_s,
       u"Connect Pennyvane Slipbox to automatically pull in scanned and emailed receipts as pre-categorized "
       u"transactions."_s},
      {"bill-splitting", u"Bill Splitting"_s,
       u"Track shared expenses and settle up with household members. Each person sees their own view of the shared "
       u"transactions."_s},
      {"delegated-capture", u"Delegated Capture"_s,
       u"Let a family member capture receipts and expenses that flow into your register for review — without "
       u"sharing full access."_s},
      {"bank-feed-import", u"Bank Feed Import"_s,
       u"Automatically import transactions from your bank accounts, with smart categorization powered by your "
       u"existing payee rules."_s},
      {"account-portal", u"Account Portal"_s,
       u"Manage your connected devices and privacy preferences from the Pennyvane web portal."_s},
  };
  return features;
}

CloudAboutTab::CloudAboutTab(StateContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(u"cloud-about"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  container.observe(this, loftdeskSyncGateOpenProvider, [this](const bool& open) { rebuild(open); });
}

void CloudAboutTab::rebuild(bool gateOpen) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* title = bodyLine(u"Cloud & Sync"_s, "cloud-about-title", body);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.8);
  title->setFont(font);
  column->addWidget(title);
  column->addWidget(mutedLine(gateOpen ? u"These features connect your data across devices and apps."_s
                                       : u"These features connect your data across devices and apps. They're coming "
                                         u"in a future update."_s,
                              "cloud-about-subtitle", body));
  const std::vector<CloudFeature>& features = cloudFeatures();
  for (std::size_t i = 0; i < features.size(); ++i) {
    column->addWidget(featureCard(static_cast<int>(i), features[i], gateOpen && i == 0, body));
  }
  body_ = replaceBody(column_, body_, body);
}

CloudCaptureTab::CloudCaptureTab(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"cloud-capture"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  using Uid = AsyncValue<std::optional<QString>>;
  watch_ = container.listen(
      this, localDocumentUidProvider,
      [this, reporter](const Uid* previous, const Uid& next) {
        recordWhenErrored(reporter, previous, next, u"cloudCaptureDocumentState"_s);
        QWidget* shown = nullptr;
        if (next.isLoading()) {
          auto* busy = new QProgressBar(this);
          busy->setObjectName(u"cloud-capture-loading"_s);
          busy->setRange(0, 0);
          busy->setTextVisible(false);
          busy->setFixedSize(24, 24);
          shown = busy;
        } else if (next.hasError()) {
          QLabel* line = bodyLine(u"Couldn't check whether this document is synced. Try again in a moment."_s,
                                  "cloud-capture-error", this);
          QPalette red = line->palette();
          red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
          line->setPalette(red);
          shown = line;
        } else if (next.value()) {
          const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
          shown = seams.buildCaptureSection ? seams.buildCaptureSection(container_, *next.value(), this)
                                            : new CapturerLifecycleSection(container_, *next.value(), this);
          if (shown == nullptr) {
            shown = new QWidget(this);
            shown->setObjectName(u"cloud-capture-section"_s);
          }
        } else {
          shown = mutedLine(u"Enable cloud sync for this document on the Sync tab first — there's nothing to grant "
                            u"capture access to until then."_s,
                            "cloud-capture-hint", this);
        }
        body_ = replaceBody(column_, body_, shown);
      },
      true);
}

CloudPage::CloudPage(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"CloudPage"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  container.observe(this, loftdeskSyncGateOpenProvider, [this](const bool& open) { rebuild(open); });
}

void CloudPage::rebuild(bool gateOpen) {
  if (shownGate_ == gateOpen) return;
  shownGate_ = gateOpen;
  discoveryWatch_ = StateSubscription();
  tabs_ = nullptr;
  if (!gateOpen) {
    body_ = replaceBody(column_, body_,
                        scrollingColumn(u"cloud-about-only"_s, new CloudAboutTab(container_), this));
    return;
  }
  // Keeps the discovery computed for the Sync tab while the page is shown.
  std::shared_ptr<CrashReporter> reporter = container_.read(crashReporterProvider);
  using Discovery = AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>>;
  discoveryWatch_ = container_.listen(
      documentDiscoveryProvider, [reporter](const Discovery* previous, const Discovery& next) {
        recordWhenErrored(reporter, previous, next, u"cloudDocumentDiscovery"_s);
      },
      true);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(u"cloud-tabs"_s);
  tabs->setDocumentMode(true);
  tabs->addTab(scrollingColumn(u"cloud-sync-tab"_s, new CloudSyncSection(container_), tabs), u"Sync"_s);
  const CloudPageSeams seams = container_.read(cloudPageSeamsProvider);
  QWidget* discovery = seams.buildDocumentDiscoverySection ? seams.buildDocumentDiscoverySection(container_, tabs)
                                                           : nullptr;
  tabs->addTab(scrollingColumn(u"cloud-documents-tab"_s, discovery, tabs), u"Documents"_s);
  tabs->addTab(scrollingColumn(u"cloud-capture-tab"_s, new CloudCaptureTab(container_), tabs), u"Capture"_s);
  tabs->addTab(scrollingColumn(u"cloud-about-tab"_s, new CloudAboutTab(container_), tabs), u"About Cloud"_s);
  tabs->setCurrentIndex(0);
  tabs_ = tabs;
  body_ = replaceBody(column_, body_, tabs);
}

}  // namespace pv
