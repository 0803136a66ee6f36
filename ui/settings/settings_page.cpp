#include "ui/settings/settings_page.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <iterator>

#include "app/state/state_container.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/settings/account/account_tab.h"
#include "ui/settings/appearance/appearance_tab.h"
#include "ui/settings/connections/connections_tab.h"
#include "ui/settings/currency/currency_quotes_tab.h"
#include "ui/settings/document/document_tab.h"
#include "ui/settings/software_update/loftdesk_update_section.h"
#include "ui/settings/section_title.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QString tabKey(SettingsTab tab) { return toString(tab).section(u'.', 1); }

}  // namespace

QString settingsTabLabel(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::appearance: return u"Appearance"_s;
    case SettingsTab::currencyQuotes: return u"Currency & Quotes"_s;
    case SettingsTab::connections: return u"Connections"_s;
    case SettingsTab::document: return u"Document"_s;
    case SettingsTab::account: return u"Account"_s;
    case SettingsTab::softwareUpdate: return u"Software Update"_s;
  }
  return {};
}

std::optional<int> settingsTabIndex(std::span<const SettingsTab> shown, SettingsTab tab) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == tab) return static_cast<int>(i);
  }
  return std::nullopt;
}

SettingsPage::SettingsPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), shown_(std::begin(kAllSettingsTabs), std::end(kAllSettingsTabs)) {
  setObjectName(u"SettingsPage"_s);

  const std::optional<SettingsTab> pending = container_.read(settingsJumpToTabProvider);
  const int initial = settingsTabIndex(shown_, pending.value_or(SettingsTab::appearance)).value_or(0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The strip scrolls rather than squeezing its labels.
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(u"settings-tabs"_s);
  tabs_->setUsesScrollButtons(true);
  tabs_->setExpanding(false);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setDrawBase(false);
  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(16, 12, 16, 0);
  strip->addWidget(tabs_);
  layout->addLayout(strip);

  auto* divider = new QFrame(this);
  divider->setObjectName(u"settings-divider"_s);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setForegroundRole(QPalette::Midlight);
  layout->addWidget(divider);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(u"settings-pages"_s);
  layout->addWidget(pages_, 1);

  for (const SettingsTab tab : shown_) {
    const int index = tabs_->addTab(QString());
    setLiteralTabText(*tabs_, index, settingsTabLabel(tab));
    QWidget* page = tab == SettingsTab::appearance       ? settingsTabBody(new AppearanceTab(container_), pages_)
                    : tab == SettingsTab::currencyQuotes ? settingsTabBody(new CurrencyQuotesTab(container_), pages_)
                    : tab == SettingsTab::connections    ? settingsTabBody(new ConnectionsTab(container_), pages_)
                    : tab == SettingsTab::document       ? settingsTabBody(new DocumentTab(container_), pages_)
                    : tab == SettingsTab::account        ? settingsTabBody(new AccountTab(container_), pages_)
                                                         : softwareUpdateTab(container_, pages_);
    page->setObjectName(u"settings-tab-"_s + tabKey(tab));
    pages_->addWidget(page);
  }
  tabs_->setCurrentIndex(initial);
  pages_->setCurrentIndex(initial);
  QObject::connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

  if (pending) clearJumpSignal();
  jumps_ = container_.listen(this, settingsJumpToTabProvider,
                             [this](const std::optional<SettingsTab>*, const std::optional<SettingsTab>& next) {
                               if (next) jumpTo(*next);
                             });
}

SettingsPage::~SettingsPage() = default;

SettingsTab SettingsPage::currentTab() const {
  const int index = tabs_->currentIndex();
  return index >= 0 && static_cast<std::size_t>(index) < shown_.size() ? shown_[static_cast<std::size_t>(index)]
                                                                       : SettingsTab::appearance;
}

void SettingsPage::jumpTo(SettingsTab tab) {
  if (const std::optional<int> index = settingsTabIndex(shown_, tab)) tabs_->setCurrentIndex(*index);
  clearJumpSignal();
}

void SettingsPage::clearJumpSignal() {
  // Later, not while the graph is still telling the listeners of the value
  // just set; and not at all once the page is gone.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [page = QPointer<SettingsPage>(this)] {
        if (page) page->container_.set(settingsJumpToTabProvider, std::optional<SettingsTab>());
      },
      Qt::QueuedConnection);
}

}  // namespace pv
