#include "ui/portfolio/holdings_list_view.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/portfolio/portfolio_icons.h"

namespace pv {
namespace {

// A tile's box: 16 pixels in on the left, 8 on the other sides; the text,
// the price column and the buttons 12 apart, the buttons' row 4 under the
// rest when narrow. Every tile but the first is 8 pixels below the one
// before.
constexpr int kTileLeftInset = 16;
constexpr int kTileInset = 8;
constexpr int kTileColumnGap = 12;
constexpr int kTileRowGap = 4;
constexpr int kTileTextGap = 2;
constexpr int kTileIconGap = 4;
constexpr int kTileSpacing = 8;
constexpr int kTileIconSize = 16;
constexpr int kTileButtonIcon = 20;
constexpr int kTileButtons = 4;

struct TileGeometry {
  QRect title;
  QString titleText;  // as drawn: up to its lines, the last cut with an ellipsis
  QRect subtitle;
  QString subtitleText;
  QRect stale;
  QRect converted;
  QRect price;
  QRect detail;
  std::array<QRect, kTileButtons> buttons;
  int height = 0;  // of the whole item
};

// As wide as a label of the text.
int labelWidth(const QFontMetrics& metrics, const QString& text) {
  return metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text).width();
}

int lineCount(const QString& text) { return static_cast<int>(text.count(u'\n')) + 1; }

// The parts of an item that a box layout gives `extra` pixels more than
// they ask for share them out evenly.
std::pair<int, int> shareOut(int extra) { return {extra / 2, extra - extra / 2}; }

}  // namespace

class HoldingsListView::Delegate final : public QStyledItemDelegate {
 public:
  Delegate(HoldingsListView& view, FinanceColors colours)
      : QStyledItemDelegate(&view), view_(view), colours_(std::move(colours)) {}

  [[nodiscard]] TileGeometry geometry(const QRect& itemRect, const QModelIndex& index) const {
    const Metrics& m = metrics();
    const HoldingTile& tile = view_.tiles().row(index.row());
    const int gap = index.row() > 0 ? kTileSpacing : 0;
    const int width = itemRect.width();
    const bool wide = width >= kWideFrom;
    const int left = itemRect.left() + kTileLeftInset;
    const int top = itemRect.top() + gap + kTileInset;
    const int right = itemRect.left() + width - kTileInset;  // one past the last pixel
    TileGeometry g;

    // The price column: its first line right-aligned, the detail under it.
    const QFontMetrics bold(m.bold);
    const QFontMetrics small(m.small);
    const bool stale = !tile.staleToolTip.isEmpty();
    const int icons = (stale ? 1 : 0) + (tile.converted ? 1 : 0);
    const int priceText = labelWidth(bold, tile.price);
    const int firstWidth = priceText + icons * (kTileIconSize + kTileIconGap);
    const int firstHeight = std::max(bold.height(), icons > 0 ? kTileIconSize : 0);
    const int priceHeight = firstHeight + kTileTextGap + small.height();
    const int naturalPriceWidth = std::max(firstWidth, labelWidth(small, tile.detail));
    const int actionsWidth = kTileButtons * m.button.width();
    const int priceWidth = wide ? kTrailingWidth - actionsWidth - kTileColumnGap : naturalPriceWidth;

    const int textRight = wide ? right - actionsWidth - kTileColumnGap - priceWidth - kTileColumnGap
                               : right - priceWidth - kTileColumnGap;
    const int textWidth = std::max(0, textRight - left);
    const QFont& titleFont = wide ? m.font : m.compactTitle;
    const int lines = wide ? 1 : 2;
    g.titleText = elidedLines(tile.title, titleFont, textWidth, lines);
    g.subtitleText = elidedLines(tile.subtitle, m.font, textWidth, lines);
    const int titleHeight = QFontMetrics(titleFont).lineSpacing() * std::min(lineCount(g.titleText), lines);
    const int subtitleHeight = QFontMetrics(m.font).lineSpacing() * std::min(lineCount(g.subtitleText), lines);
    const int textHeight = titleHeight + kTileTextGap + subtitleHeight;

    const int first = wide ? std::max({textHeight, priceHeight, m.button.height()}) : std::max(textHeight, priceHeight);
    const auto [titleExtra, subtitleExtra] = shareOut(first - textHeight);
    g.title = QRect(left, top, textWidth, titleHeight + titleExtra);
    g.subtitle = QRect(left, g.title.bottom() + 1 + kTileTextGap, textWidth, subtitleHeight + subtitleExtra);

    const int priceLeft = textRight + kTileColumnGap;
    // Wide, what the row has to spare goes to the detail line (as the box
    // layout of the column gave it); narrow, the column keeps to the top.
    const int detailExtra = wide ? first - priceHeight : 0;
    const QRect firstLine(priceLeft, top, priceWidth, firstHeight);
    g.price = QRect(priceLeft + priceWidth - priceText, firstLine.top(), priceText, firstLine.height());
    int iconRight = g.price.left() - kTileIconGap;
    const int iconTop = firstLine.top() + (firstLine.height() - kTileIconSize) / 2;
    if (tile.converted) {
      g.converted = QRect(iconRight - kTileIconSize, iconTop, kTileIconSize, kTileIconSize);
      iconRight = g.converted.left() - kTileIconGap;
    }
    if (stale) g.stale = QRect(iconRight - kTileIconSize, iconTop, kTileIconSize, kTileIconSize);
    g.detail = QRect(priceLeft, firstLine.bottom() + 1 + kTileTextGap, priceWidth, small.height() + detailExtra);

    // The buttons: on the first row when wide, else on a row of their own.
    const int buttonsTop = wide ? top + (first - m.button.height()) / 2 : top + first + kTileRowGap;
    int x = right - actionsWidth;
    for (QRect& button : g.buttons) {
      button = QRect(x, buttonsTop, m.button.width(), m.button.height());
      x += m.button.width();
    }
    const int content = wide ? first : first + kTileRowGap + m.button.height();
    g.height = gap + kTileInset + content + kTileInset;
    return g;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Metrics& m = metrics();
    const HoldingTile& tile = view_.tiles().row(index.row());
    const TileGeometry g = geometry(option.rect, index);
    const QPalette& palette = option.palette;
    const QColor muted = palette.color(QPalette::PlaceholderText);
    painter->save();
    painter->setFont(option.rect.width() >= kWideFrom ? m.font : m.compactTitle);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, g.titleText);
    painter->setFont(m.font);
    painter->setPen(muted);
    painter->drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter, g.subtitleText);
    if (!g.stale.isEmpty()) painter->drawPixmap(g.stale, icon(PortfolioSymbol::clock, muted, kTileIconSize));
    if (!g.converted.isEmpty()) {
      painter->drawPixmap(g.converted, icon(PortfolioSymbol::currencyExchange, muted, kTileIconSize));
    }
    painter->setFont(m.bold);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter, tile.price);
    painter->setFont(m.small);
    painter->setPen(tile.positive ? colours_.positive : colours_.negative);
    painter->drawText(g.detail, Qt::AlignRight | Qt::AlignVCenter, tile.detail);

    const QColor ink = view_.palette().color(QPalette::ButtonText);
    const std::array<QIcon, kTileButtons> glyphs = {
        iconOf(PortfolioSymbol::openInNew, ink), iconOf(PortfolioSymbol::tradeList, ink), addIcon(ink),
        iconOf(PortfolioSymbol::bin, ink)};
    for (std::size_t at = 0; at < g.buttons.size(); ++at) {
      paintRowButton(*painter, view_, index, static_cast<int>(at), g.buttons[at], glyphs[at], kTileButtonIcon);
    }
    painter->restore();
  }

  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {1, geometry(QRect(0, 0, view_.viewport()->width(), 0), index).height};
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const HoldingTile& tile = view_.tiles().row(index.row());
    const TileGeometry g = geometry(option.rect, index);
    const QPoint at = event->pos();
    const std::array<QString, kTileButtons> tips = {tile.openToolTip, QStringLiteral("View transactions"),
                                                    QStringLiteral("Add transaction"),
                                                    QStringLiteral("Delete investment")};
    QString text;
    QRect area;
    for (std::size_t button = 0; button < g.buttons.size(); ++button) {
      if (g.buttons[button].contains(at)) {
        text = tips[button];
        area = g.buttons[button];
      }
    }
    if (text.isEmpty() && g.stale.contains(at)) {
      text = tile.staleToolTip;
      area = g.stale;
    } else if (text.isEmpty() && g.title.contains(at)) {
      text = tile.title;
      area = g.title;
    } else if (text.isEmpty() && g.subtitle.contains(at)) {
      text = tile.subtitle;
      area = g.subtitle;
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
      return false;
    }
    QToolTip::showText(event->globalPos(), plainAutoText(text), view->viewport(), area);
    return true;
  }

 private:
  struct Metrics {
    QFont font;
    QFont compactTitle;
    QFont bold;
    QFont small;
    QSize button;
  };
  [[nodiscard]] const Metrics& metrics() const {
    const QString key = view_.font().key() + QLatin1Char('|') + view_.style()->name();
    if (metrics_ && key == metricsKey_) return *metrics_;
    Metrics m;
    m.font = view_.font();
    m.compactTitle = m.font;
    m.compactTitle.setPointSizeF(m.font.pointSizeF() * 1.15);
    m.bold = m.font;
    m.bold.setBold(true);
    m.small = m.font;
    m.small.setPointSizeF(m.font.pointSizeF() * 0.85);
    m.button = rowButtonSize(view_, kTileButtonIcon);
    metrics_ = m;
    metricsKey_ = key;
    return *metrics_;
  }
  // Drawn once per symbol, colour and size.
  [[nodiscard]] const QIcon& iconOf(PortfolioSymbol symbol, const QColor& colour, int size = 20) const {
    const std::tuple<int, QRgb, int> key{static_cast<int>(symbol), colour.rgba(), size};
    auto found = icons_.find(key);
    if (found == icons_.end()) found = icons_.emplace(key, portfolioIcon(symbol, colour, size)).first;
    return found->second;
  }
  [[nodiscard]] QPixmap icon(PortfolioSymbol symbol, const QColor& colour, int size) const {
    return iconOf(symbol, colour, size).pixmap(size, size);
  }
  [[nodiscard]] const QIcon& addIcon(const QColor& colour) const {
    if (!add_ || addColour_ != colour) {
      add_ = symbolIcon(Symbol::add, colour);
      addColour_ = colour;
    }
    return *add_;
  }

  HoldingsListView& view_;
  FinanceColors colours_;
  mutable std::optional<Metrics> metrics_;
  mutable QString metricsKey_;
  mutable std::map<std::tuple<int, QRgb, int>, QIcon> icons_;
  mutable std::optional<QIcon> add_;
  mutable QColor addColour_;
};

HoldingsListView::HoldingsListView(FinanceColors colours, QWidget* parent)
    : PaintedRowsView(parent), model_(new HoldingsListModel(this)), delegate_(new Delegate(*this, std::move(colours))) {
  setModel(model_);
  setItemDelegate(delegate_);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setRowCursor(Qt::PointingHandCursor);
  setFixedHeight(0);
}

HoldingsListView::~HoldingsListView() = default;

void HoldingsListView::setTiles(std::vector<HoldingTile> tiles) {
  model_->setRows(std::move(tiles));
  // A tile's height follows its texts.
  scheduleDelayedItemsLayout();
}

QRect HoldingsListView::controlRect(const QModelIndex& index, HoldingTileControl control) const {
  if (!index.isValid()) return {};
  return delegate_->geometry(visualRect(index), index).buttons.at(static_cast<std::size_t>(control));
}

QRect HoldingsListView::partRect(const QModelIndex& index, HoldingTilePart part) const {
  if (!index.isValid()) return {};
  const TileGeometry g = delegate_->geometry(visualRect(index), index);
  switch (part) {
    case HoldingTilePart::title: return g.title;
    case HoldingTilePart::subtitle: return g.subtitle;
    case HoldingTilePart::price: return g.price;
    case HoldingTilePart::detail: return g.detail;
    case HoldingTilePart::stale: return g.stale;
    case HoldingTilePart::converted: return g.converted;
  }
  return {};
}

std::vector<std::pair<int, QRect>> HoldingsListView::controlsOf(const QModelIndex& index) const {
  std::vector<std::pair<int, QRect>> controls;
  const TileGeometry g = delegate_->geometry(visualRect(index), index);
  for (std::size_t at = 0; at < g.buttons.size(); ++at) controls.emplace_back(static_cast<int>(at), g.buttons[at]);
  return controls;
}

bool HoldingsListView::controlEnabled(const QModelIndex& index, int control) const {
  if (!index.isValid()) return false;
  // A symbol that makes no address has no quote page to open.
  return control != static_cast<int>(HoldingTileControl::openQuote) || model_->row(index.row()).quotePage.has_value();
}

void HoldingsListView::activate(const QModelIndex& index, int control) {
  // A copy: what the action does may change the tiles.
  const HoldingTile tile = model_->row(index.row());
  if (onControl) onControl(tile, static_cast<HoldingTileControl>(control));
}

void HoldingsListView::rowClicked(const QModelIndex& index) {
  const HoldingTile tile = model_->row(index.row());
  if (onEdit) onEdit(tile);
}

qint64 HoldingsListView::keyOf(const QModelIndex& index) const { return model_->row(index.row()).key(); }

QModelIndex HoldingsListView::indexOfKey(qint64 key) const { return model_->indexOfKey(key); }

void HoldingsListView::resizeEvent(QResizeEvent* event) {
  PaintedRowsView::resizeEvent(event);
  // The tiles' heights follow the width (the arrangement, the lines of a
  // narrow title); a list view lays out again only when its height changes.
  if (event->size().width() != event->oldSize().width()) scheduleDelayedItemsLayout();
}

void HoldingsListView::updateGeometries() {
  PaintedRowsView::updateGeometries();
  const int height = std::max(0, contentsSize().height());
  if (height != this->height()) setFixedHeight(height);
}

}  // namespace pv
