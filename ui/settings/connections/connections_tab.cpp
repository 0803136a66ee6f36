#include "ui/settings/connections/connections_tab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/launch_url.h"
#include "app/state/state_container.h"
#include "ui/import/feeds/bank_feed_match_dialog.h"
#include "ui/import/feeds/bank_feed_section.h"
#include "ui/import/feeds/plaid_connect_section.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_rows.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

const ComputedProvider<SettingsSectionFactory> aggregatorConnectSectionFactoryProvider(
    u"aggregatorConnectSectionFactoryProvider"_s, [](Ref&) -> SettingsSectionFactory {
      return [](StateContainer& container, QWidget* parent) -> QWidget* {
        return new PlaidConnectSection(
            container, [](const QString& address) { return launchUrl(address); }, parent);
      };
    });

ConnectionsTab::ConnectionsTab(StateContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(u"settings-connections"_s);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new SectionTitle(u"Bank feeds"_s, this));
  column->addWidget(new BankFeedSection(container, this));
  column->addSpacing(28);
  column->addWidget(new SectionTitle(u"Bank feeds (Pennyvane Cloud)"_s, this));
  if (QWidget* aggregator = container.read(aggregatorConnectSectionFactoryProvider)(container, this)) {
    column->addWidget(aggregator);
  }
  column->addStretch(1);
}

}  // namespace pv
