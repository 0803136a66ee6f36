#include "ui/portfolio/holding_tile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/text/app_localizations.h"
#include "investments/link_sites.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/portfolio/elided_lines_label.h"
#include "ui/portfolio/holdings_figures.h"
#include "ui/portfolio/portfolio_icons.h"

namespace pv {
namespace {

constexpr int kIconSize = 16;

void paint(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

QColor secondaryColour(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

}  // namespace

HoldingTile::HoldingTile(HoldingTileParts parts, QWidget* parent) : QFrame(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("holding-tile"));
  setProperty("investmentId", parts_.row.investmentId);
  setCursor(Qt::PointingHandCursor);
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);

  text_ = new QWidget(this);
  auto* column = new QVBoxLayout(text_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  title_ = new ElidedLinesLabel(1, text_);
  title_->setObjectName(QStringLiteral("holding-title"));
  title_->setFullText(holdingTitle(parts_.row));
  subtitle_ = new ElidedLinesLabel(1, text_);
  subtitle_->setObjectName(QStringLiteral("holding-subtitle"));
  subtitle_->setFullText(holdingSubtitleParts(*l10n, parts_.row, parts_.style).join(QStringLiteral("  \u00b7  ")));
  paint(*subtitle_, secondaryColour(*this));
  column->addWidget(title_);
  column->addWidget(subtitle_);

  price_ = priceColumn();
  actions_ = actions();
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(16, 8, 8, 8);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(4);
  arrange(false);
}

QWidget* HoldingTile::priceColumn() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  const HoldingPriceLines lines = holdingPriceLines(*l10n, parts_.row, parts_.style);
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(4);
  first->addStretch();
  const QColor muted = secondaryColour(*this);
  if (isStalePrice(parts_.row, parts_.today)) {
    auto* clock = new QLabel(box);
    clock->setObjectName(QStringLiteral("holding-stale"));
    clock->setPixmap(portfolioIcon(PortfolioSymbol::clock, muted, kIconSize).pixmap(kIconSize, kIconSize));
    clock->setToolTip(l10n->portfolioPriceAsOf(parts_.dateFormat.shortDate(*parts_.row.priceDate)));
    clock->setAccessibleName(clock->toolTip());
    first->addWidget(clock);
  }
  if (parts_.converted) {
    auto* exchange = new QLabel(box);
    exchange->setObjectName(QStringLiteral("holding-converted"));
    exchange->setPixmap(
        portfolioIcon(PortfolioSymbol::currencyExchange, muted, kIconSize).pixmap(kIconSize, kIconSize));
    first->addWidget(exchange);
  }
  auto* price = new QLabel(lines.price, box);
  price->setObjectName(QStringLiteral("holding-price"));
  price->setTextFormat(Qt::PlainText);
  QFont bold = price->font();
  bold.setBold(true);
  price->setFont(bold);
  first->addWidget(price);
  column->addLayout(first);
  auto* detail = new QLabel(lines.detail, box);
  detail->setObjectName(QStringLiteral("holding-price-detail"));
  detail->setTextFormat(Qt::PlainText);
  detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont small = detail->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  detail->setFont(small);
  paint(*detail, lines.positive ? parts_.colours.positive : parts_.colours.negative);
  column->addWidget(detail);
  return box;
}

QToolButton* HoldingTile::actionButton(const QString& name, const QIcon& icon, const QString& tip,
                                       const std::function<void()>& run) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setCursor(Qt::ArrowCursor);
  QObject::connect(button, &QToolButton::clicked, this, [run] {
    if (run) run();
  });
  return button;
}

std::optional<QUrl> HoldingTile::quotePageAddress() const {
  return linkSiteOrDefault(parts_.linkSiteId).address(parts_.row.symbol, parts_.row.exchange);
}

QWidget* HoldingTile::actions() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  const QColor colour = palette().color(QPalette::ButtonText);
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const LinkSite* site = linkSiteById(parts_.linkSiteId);
  const QString openTip = site != nullptr ? l10n->portfolioOpenOn(site->label) : QStringLiteral("Open on the web");
  QToolButton* open = actionButton(QStringLiteral("holding-open-quote"),
                                   portfolioIcon(PortfolioSymbol::openInNew, colour), openTip, [this] {
                                     const std::optional<QUrl> address = quotePageAddress();
                                     if (address && parts_.openQuotePage) parts_.openQuotePage(*address);
                                   });
  open->setEnabled(quotePageAddress().has_value());
  row->addWidget(open);
  row->addWidget(actionButton(QStringLiteral("holding-view-transactions"),
                              portfolioIcon(PortfolioSymbol::tradeList, colour), QStringLiteral("View transactions"),
                              parts_.viewTransactions));
  row->addWidget(actionButton(QStringLiteral("holding-add-transaction"), symbolIcon(Symbol::add, colour),
                              QStringLiteral("Add transaction"), parts_.addTransaction));
  row->addWidget(actionButton(QStringLiteral("holding-delete"), portfolioIcon(PortfolioSymbol::bin, colour),
                              QStringLiteral("Delete investment"), parts_.remove));
  return box;
}

void HoldingTile::arrange(bool wide) {
  if (arranged_ && wide == wide_) return;
  arranged_ = true;
  wide_ = wide;
  grid_->removeWidget(text_);
  grid_->removeWidget(price_);
  grid_->removeWidget(actions_);
  QFont titleFont = font();
  if (!wide) titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  title_->setFont(titleFont);
  title_->setMaxLines(wide ? 1 : 2);
  subtitle_->setMaxLines(wide ? 1 : 2);
  if (wide) {
    grid_->addWidget(text_, 0, 0);
    grid_->addWidget(price_, 0, 1);
    grid_->addWidget(actions_, 0, 2);
    // The price and the actions share one block of fixed width.
    price_->setFixedWidth(kTrailingWidth - actions_->sizeHint().width() - grid_->horizontalSpacing());
  } else {
    grid_->addWidget(text_, 0, 0);
    grid_->addWidget(price_, 0, 1, Qt::AlignTop);
    grid_->addWidget(actions_, 1, 0, 1, 2, Qt::AlignRight);
    price_->setMinimumWidth(0);
    price_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  grid_->setColumnStretch(0, 1);
  grid_->setColumnStretch(1, 0);
}

void HoldingTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  arrange(event->size().width() >= kWideFrom);
}

void HoldingTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && parts_.edit) {
    parts_.edit();
  }
  QFrame::mouseReleaseEvent(event);
}

}  // namespace pv
