#include "ui/shell/topbar/portfolio_switcher.h"

#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "investments/editing/portfolio_actions.h"
#include "ui/shell/topbar/top_bar_chips.h"
#include "ui/shell/topbar/top_bar_icons.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

QLabel* glyphLabel(BarGlyph glyph, const QColor& colour, int size, QWidget* parent) {
  auto* icon = plainLabel(parent);
  icon->setFixedSize(size, size);
  icon->setPixmap(barGlyphPixmap(glyph, colour, size));
  return icon;
}

// The pill: sized by its row of folder, name and arrow, drawn as a rounded
// outline in the outline-variant colour.
class PillButton final : public QToolButton {
 public:
  using QToolButton::QToolButton;
  [[nodiscard]] QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
  [[nodiscard]] QSize minimumSizeHint() const override {
    return layout() ? layout()->minimumSize() : QToolButton::minimumSizeHint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(20, box.height() / 2);
    if (underMouse() || isDown()) {
      QColor wash = palette().color(QPalette::WindowText);
      wash.setAlphaF(isDown() ? 0.12F : 0.06F);
      painter.setBrush(wash);
    }
    painter.setPen(QPen(palette().color(QPalette::Midlight), 1));
    painter.drawRoundedRect(box, radius, radius);
  }
};

}  // namespace

NewPortfolioDialog::NewPortfolioDialog(QWidget* parent) : QDialog(parent), field_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("NewPortfolioDialog"));
  setWindowTitle(QStringLiteral("New portfolio"));
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("New portfolio"), this);
  QFont heading = title->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.2);
  heading.setBold(true);
  title->setFont(heading);
  column->addWidget(title);
  QLabel* caption = literalBuddyLabel(QStringLiteral("Name"), field_, this);
  column->addWidget(caption);
  field_->setObjectName(QStringLiteral("portfolioNameField"));
  field_->setAccessibleName(QStringLiteral("Name"));
  column->addWidget(field_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  QPushButton* create = buttons->addButton(literalText(QStringLiteral("Create")), QDialogButtonBox::AcceptRole);
  create->setObjectName(QStringLiteral("createButton"));
  create->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
  column->addWidget(buttons);
  setMinimumWidth(320);
  field_->setFocus(Qt::OtherFocusReason);
}

QString NewPortfolioDialog::name() const { return field_->text(); }

const Portfolio* currentPortfolio(const std::vector<Portfolio>& portfolios, qint64 activeId) {
  if (portfolios.empty()) return nullptr;
  for (const Portfolio& portfolio : portfolios) {
    if (portfolio.id == activeId) return &portfolio;
  }
  return &portfolios.front();
}

PortfolioSwitcher::PortfolioSwitcher(StateContainer& container, bool compact, QWidget* parent)
    : QWidget(parent),
      container_(container),
      single_(new QWidget(this)),
      singleLabel_(new ElidedLabel(single_)),
      pill_(new PillButton(this)),
      pillLabel_(new ElidedLabel(pill_)),
      menu_(new QMenu(this)) {
  setObjectName(QStringLiteral("portfolioSwitcher"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  const QColor muted = palette().color(QPalette::PlaceholderText);
  auto* singleRow = new QHBoxLayout(single_);
  singleRow->setContentsMargins(0, 0, 0, 0);
  singleRow->setSpacing(0);
  singleRow->addWidget(glyphLabel(BarGlyph::folder, muted, 15, single_));
  singleRow->addSpacing(6);
  singleLabel_->setObjectName(QStringLiteral("portfolioLabel"));
  QFont small = singleLabel_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  singleLabel_->setFont(small);
  singleLabel_->setElides(compact);
  singleRow->addWidget(singleLabel_, compact ? 1 : 0);
  auto* add = new QToolButton(single_);
  add->setObjectName(QStringLiteral("newPortfolioButton"));
  add->setAutoRaise(true);
  add->setIcon(barGlyphIcon(BarGlyph::add, palette().color(QPalette::WindowText), 18));
  add->setIconSize(QSize(18, 18));
  add->setToolTip(QStringLiteral("New portfolio"));
  add->setAccessibleName(QStringLiteral("New portfolio"));
  connect(add, &QToolButton::clicked, this, [this] { startNewPortfolio(); });
  singleRow->addWidget(add);
  row->addWidget(single_);

  // The pill: a rounded outline round a folder, the name and an arrow.
  pill_->setObjectName(QStringLiteral("portfolio-switcher"));
  pill_->setToolTip(QStringLiteral("Switch portfolio"));
  pill_->setAccessibleName(QStringLiteral("Switch portfolio"));
  pill_->setPopupMode(QToolButton::InstantPopup);
  pill_->setAttribute(Qt::WA_Hover);
  pill_->setSizePolicy(compact ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* pillRow = new QHBoxLayout(pill_);
  pillRow->setContentsMargins(10, 6, 10, 6);
  pillRow->setSpacing(0);
  pillRow->addWidget(glyphLabel(BarGlyph::folder, muted, 15, pill_));
  pillRow->addSpacing(6);
  pillLabel_->setObjectName(QStringLiteral("portfolioSwitcherName"));
  pillLabel_->setElides(compact);
  pillLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  pillRow->addWidget(pillLabel_, 1);
  pillRow->addWidget(glyphLabel(BarGlyph::dropDown, palette().color(QPalette::WindowText), 18, pill_));
  menu_->setObjectName(QStringLiteral("portfolioMenu"));
  menu_->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 8px; }"));
  pill_->setMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
  row->addWidget(pill_);
  setSizePolicy(compact ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);

  // Listeners keep what they are told: a value is not read back while it
  // is being made.
  container.observe(this, portfoliosStreamProvider, [this](const AsyncValue<std::vector<Portfolio>>& value) {
    portfolios_ = value.hasData() ? value.value() : std::vector<Portfolio>{};
    refresh();
  });
  container.observe(this, activePortfolioProvider, [this](const qint64& id) {
    active_ = id;
    refresh();
  });
}

void PortfolioSwitcher::refresh() {
  const std::vector<Portfolio>& list = portfolios_;
  const Portfolio* current = currentPortfolio(list, active_);
  setVisible(current != nullptr);
  if (current == nullptr) return;
  const bool one = list.size() == 1;
  single_->setVisible(one);
  pill_->setVisible(!one);
  if (one) {
    singleLabel_->setText(container_.read(liveCatalogueProvider)->shellPortfolioLabel(current->name));
  } else {
    pillLabel_->setText(current->name);
    pill_->updateGeometry();
  }
  updateGeometry();
}

void PortfolioSwitcher::fillMenu() {
  menu_->clear();
  const QColor ink = palette().color(QPalette::WindowText);
  for (const Portfolio& portfolio : portfolios_) {
    const bool isActive = portfolio.id == active_;
    QAction* item =
        addLiteralAction(*menu_, barGlyphIcon(isActive ? BarGlyph::check : BarGlyph::folder, ink, 16), portfolio.name);
    item->setObjectName(QStringLiteral("portfolioItem_%1").arg(portfolio.id));
    item->setData(isActive);
    const qint64 id = portfolio.id;
    connect(item, &QAction::triggered, this, [this, id] { container_.controller(activePortfolioProvider).set(id); });
  }
  menu_->addSeparator();
  QAction* create = addLiteralAction(*menu_, barGlyphIcon(BarGlyph::add, ink, 16), QStringLiteral("New portfolio…"));
  create->setObjectName(QStringLiteral("newPortfolioItem"));
  // After the menu has closed.
  connect(create, &QAction::triggered, this, [this] { QMetaObject::invokeMethod(this, [this] { startNewPortfolio(); }, Qt::QueuedConnection); });
}

void PortfolioSwitcher::startNewPortfolio() {
  auto* dialog = new NewPortfolioDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    AppDatabase* const db = container_.read(databaseProvider);
    if (db == nullptr) return;
    auto* watcher = new QFutureWatcher<std::optional<qint64>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
      watcher->deleteLater();
      std::optional<qint64> id;
      try {
        id = watcher->result();
      } catch (...) {
        return;
      }
      if (id) container_.controller(activePortfolioProvider).set(*id);
    });
    watcher->setFuture(PortfolioActions(*db, l10nOf(this)).addPortfolio(dialog->name()));
  });
  dialog->open();
}

}  // namespace pv
