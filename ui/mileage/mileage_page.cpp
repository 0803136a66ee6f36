#include "ui/mileage/mileage_page.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"
#include "ui/mileage/mileage_glyphs.h"
#include "ui/mileage/mileage_reports_tab.h"
#include "ui/mileage/rates_tab.h"
#include "ui/mileage/rules_tab.h"
#include "ui/mileage/trips_tab.h"
#include "ui/mileage/vehicles_tab.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kTrips = 0;
constexpr int kVehicles = 1;
constexpr int kRates = 2;
constexpr int kRules = 3;
const char* const kTabNames[] = {"trips", "vehicles", "rates", "rules", "reports"};
const char* const kTabLabels[] = {"Trips", "Vehicles", "Rates", "Rules", "Reports"};

}  // namespace

std::optional<QString> mileageAddLabel(int tab) {
  switch (tab) {
    case 0: return u"Add trip"_s;
    case 1: return u"Add vehicle"_s;
    case 2: return u"Add rate"_s;
    case 3: return u"Add rule"_s;
    default: return std::nullopt;
  }
}

MileagePage::MileagePage(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(u"MileagePage"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QLabel* title = plainLabel(u"Mileage"_s, this);
  title->setObjectName(u"mileage-title"_s);
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  title->setFont(large);
  title->setContentsMargins(16, 12, 16, 4);
  layout->addWidget(title);

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(u"mileage-tabs"_s);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  tabs_->setUsesScrollButtons(true);
  layout->addWidget(tabs_);

  pages_ = new QStackedWidget(this);
  pages_->setObjectName(u"mileage-pages"_s);
  layout->addWidget(pages_, 1);

  trips_ = new TripsTab(state_, pages_);
  vehicles_ = new VehiclesTab(state_, pages_);
  rates_ = new RatesTab(state_, pages_);
  rules_ = new RulesTab(state_, pages_);
  reports_ = new MileageReportsTab(state_, pages_);
  QWidget* const views[] = {trips_, vehicles_, rates_, rules_, reports_};
  for (int i = 0; i < 5; ++i) {
    const int index = tabs_->addTab(QString());
    setLiteralTabText(*tabs_, index, QString::fromLatin1(kTabLabels[i]));
    const QString name = QString::fromLatin1(kTabNames[i]);
    QWidget* view = views[i];
    view->setObjectName(u"mileage-tab-"_s + name);
    pages_->addWidget(view);
  }

  add_ = new QPushButton(this);
  add_->setObjectName(u"mileage-add"_s);
  add_->setIcon(mileageIcon(MileageGlyph::plus, palette().color(QPalette::HighlightedText), 18));
  // Filled in the primary colour, as the floating action of the page;
  // disabled, as the style draws it.
  QPalette filled = add_->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    filled.setColor(group, QPalette::Button, palette().color(QPalette::Highlight));
    filled.setColor(group, QPalette::ButtonText, palette().color(QPalette::HighlightedText));
  }
  add_->setPalette(filled);
  add_->setMinimumHeight(40);
  connect(add_, &QPushButton::clicked, this, [this] {
    // The add form of the tab selected now.
    switch (tabs_->currentIndex()) {
      case kTrips: trips_->openForm(std::nullopt); break;
      case kVehicles: vehicles_->openForm(std::nullopt); break;
      case kRates: rates_->openForm(std::nullopt); break;
      case kRules: rules_->openForm(std::nullopt); break;
      default: break;
    }
  });

  tabs_->setCurrentIndex(kTrips);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    pages_->setCurrentIndex(index);
    showAddButton();
  });
  showAddButton();
}

void MileagePage::showAddButton() {
  const int tab = tabs_->currentIndex();
  const std::optional<QString> label = mileageAddLabel(tab);
  add_->setVisible(label.has_value());
  if (!label) return;
  setLiteralText(*add_, *label);
  add_->setAccessibleName(*label);
  add_->adjustSize();
  placeAddButton();
}

void MileagePage::placeAddButton() {
  const QSize size = add_->sizeHint().expandedTo(QSize(0, 40));
  add_->setGeometry(width() - size.width() - 24, height() - size.height() - 24, size.width(), size.height());
  add_->raise();
}

void MileagePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

}  // namespace pv::mileage
