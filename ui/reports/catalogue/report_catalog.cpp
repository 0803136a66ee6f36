#include "ui/reports/catalogue/report_catalog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "reports/criteria/report_kind.h"
#include "reports/favourites/favorite_report.h"
#include "reports/state/favorite_reports_state.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/entry_button.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/reports/favourites/favorite_dialogs.h"

namespace pv {

namespace {

// The list to show: none while it has no value or is empty.
FavoriteReports shownFavorites(const AsyncValue<FavoriteReports>& value) {
  const FavoriteReports* list = value.dataOrNull();
  return list == nullptr || *list == nullptr || (*list)->favorites().empty() ? nullptr : *list;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text.toUpper(), parent);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  small.setWeight(QFont::DemiBold);
  label->setFont(small);
  label->setContentsMargins(8, 10, 8, 2);
  return label;
}

// A compact entry whose one line is cut with an ellipsis.
QPushButton* entry(const QString& text, const char* key, QWidget* parent) {
  auto* button = new EntryButton(parent);
  button->setObjectName(QString::fromLatin1(key));
  setLiteralText(*button, button->fontMetrics().elidedText(text, Qt::ElideRight, ReportCatalog::kWidth - 28));
  button->setToolTip(plainAutoText(text));
  button->setAccessibleName(text);
  return button;
}

}  // namespace

ReportCatalog::ReportCatalog(StateContainer& container, QWidget* parent)
    : QScrollArea(parent), container_(container), column_(nullptr) {
  setObjectName(QStringLiteral("report-catalog"));
  setFixedWidth(kWidth);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  container_.observe(this, favoriteReportsProvider, [this](const AsyncValue<FavoriteReports>& value) {
    favorites_ = shownFavorites(value);
    rebuild();
  });
  container_.observe(this, selectedReportProvider, [this](const ReportKind& kind) {
    selected_ = kind;
    rebuild();
  });
}

void ReportCatalog::rebuild() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(0);
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  if (const FavoriteReports favorites = favorites_) {
    QLabel* label = heading(words->reportsFavoritesHeading(), column);
    label->setObjectName(QStringLiteral("report-catalog-favorites-heading"));
    layout->addWidget(label);
    for (const FavoriteReport& favorite : favorites->favorites()) {
      QPushButton* button = entry(favorite.name, "report-catalog-favorite", column);
      connect(button, &QPushButton::clicked, this, [this, favorite] { openFavoriteReport(container_, favorite); });
      layout->addWidget(button);
    }
    QPushButton* organize = entry(words->reportsFavoriteOrganizeLink(), "report-catalog-organize", column);
    organize->setForegroundRole(QPalette::Link);
    connect(organize, &QPushButton::clicked, this, [this] { showOrganizeFavoritesDialog(this, container_); });
    layout->addWidget(organize);
  }
  const ReportKind selected = selected_;
  QString lastGroup;
  for (const ReportKind kind : reportKinds()) {
    if (group(kind) != lastGroup) {
      lastGroup = group(kind);
      QLabel* label = heading(lastGroup, column);
      label->setObjectName(QStringLiteral("report-catalog-group"));
      layout->addWidget(label);
    }
    const QByteArray key = "report-catalog-kind-" + reportKindName(kind).toLatin1();
    QPushButton* button = entry(title(kind), key.constData(), column);
    button->setCheckable(true);
    button->setChecked(kind == selected);
    connect(button, &QPushButton::clicked, this, [this, kind] {
      // The state redraws the catalogue: the tapped entry must not stay
      // checked on its own.
      container_.set(selectedReportProvider, kind);
      selected_ = kind;
      rebuild();
    });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  // The old column goes after this turn: a rebuild may run from one of its
  // own buttons.
  if (QWidget* old = takeWidget()) {
    old->hide();
    for (QObject* part : old->findChildren<QObject*>()) part->setObjectName(QString());
    old->deleteLater();
  }
  setWidget(column);
  column_ = column;
}

ReportPicker::ReportPicker(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), kinds_(new QComboBox(this)), favoritesButton_(new QToolButton(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  kinds_->setObjectName(QStringLiteral("report-picker"));
  kinds_->setFrame(false);
  kinds_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  kinds_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  kinds_->setMinimumContentsLength(8);
  kinds_->view()->setTextElideMode(Qt::ElideRight);
  for (const ReportKind kind : reportKinds()) kinds_->addItem(title(kind), static_cast<int>(kind));
  row->addWidget(kinds_, 1);
  const QString heading = container_.read(liveCatalogueProvider)->reportsFavoritesHeading();
  favoritesButton_->setObjectName(QStringLiteral("report-picker-favorites"));
  favoritesButton_->setIcon(symbolIcon(Symbol::starOutline, palette().color(QPalette::ButtonText), 20));
  favoritesButton_->setToolTip(heading);
  favoritesButton_->setAccessibleName(heading);
  favoritesButton_->setAutoRaise(true);
  favoritesButton_->setPopupMode(QToolButton::InstantPopup);
  favoritesButton_->setMenu(new QMenu(favoritesButton_));
  row->addWidget(favoritesButton_);

  connect(kinds_, &QComboBox::activated, this, [this](int index) {
    container_.set(selectedReportProvider, static_cast<ReportKind>(kinds_->itemData(index).toInt()));
  });
  connect(favoritesButton_->menu(), &QMenu::triggered, this, [this](QAction* action) {
    if (action->data().toString() == QStringLiteral("favorites-organize")) {
      showOrganizeFavoritesDialog(this, container_);
      return;
    }
    const FavoriteReports favorites = favorites_;
    const int index = action->data().toInt();
    if (favorites == nullptr || index < 0 || static_cast<std::size_t>(index) >= favorites->favorites().size()) return;
    openFavoriteReport(container_, favorites->favorites()[static_cast<std::size_t>(index)]);
  });
  container_.observe(this, selectedReportProvider, [this](const ReportKind& kind) {
    kinds_->setCurrentIndex(kinds_->findData(static_cast<int>(kind)));
  });
  container_.observe(this, favoriteReportsProvider, [this](const AsyncValue<FavoriteReports>& value) {
    favorites_ = shownFavorites(value);
    rebuildFavorites();
  });
}

void ReportPicker::rebuildFavorites() {
  QMenu* menu = favoritesButton_->menu();
  menu->clear();
  const FavoriteReports favorites = favorites_;
  favoritesButton_->setVisible(favorites != nullptr);
  if (favorites == nullptr) return;
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  menu->addAction(words->reportsFavoritesHeading())->setEnabled(false);
  const QFontMetrics metrics = menu->fontMetrics();
  int index = 0;
  for (const FavoriteReport& favorite : favorites->favorites()) {
    QAction* action = menu->addAction(QString());
    setLiteralText(*action, metrics.elidedText(favorite.name, Qt::ElideRight, 320));
    action->setToolTip(plainAutoText(favorite.name));
    action->setData(index++);
  }
  menu->addSeparator();
  menu->addAction(words->reportsFavoriteOrganizeLink())->setData(QStringLiteral("favorites-organize"));
}

}  // namespace pv
