#include "ui/settings/connections/connections_tab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/import/feeds/bank_feed_match_dialog.h"
#include "ui/import/feeds/bank_feed_section.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_rows.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

const ComputedProvider<SettingsSectionFactory> aggregatorConnectSectionFactoryProvider(
    u"aggregatorConnectSectionFactoryProvider"_s, [](Ref&) -> SettingsSectionFactory {
      return [](StateContainer&, QWidget* parent) -> QWidget* {
        QLabel* line = noteLine(u"Connected bank feeds are coming to Pennyvane Cloud. Not available in this build yet."_s,
                                parent);
        line->setObjectName(u"aggregator-not-available"_s);
        return line;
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
