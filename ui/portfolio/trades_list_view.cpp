#include "ui/portfolio/trades_list_view.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <optional>

#include "ui/portfolio/portfolio_icons.h"

namespace pv {
namespace {

// A line's box: 4 pixels in at the sides, 6 above and below; the two lines
// of text 2 pixels apart; the text, the date and the button 6 apart. Every
// line but the first has a 3-pixel rule above it.
constexpr int kTradeSideInset = 4;
constexpr int kTradeInset = 6;
constexpr int kTradeLineGap = 2;
constexpr int kTradePartGap = 6;
constexpr int kTradeRuleHeight = 3;

struct TradeLineGeometry {
  QRect title;
  QRect subtitle;
  QRect date;
  QRect remove;
};

}  // namespace

class TradesListView::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(TradesListView& view) : QStyledItemDelegate(&view), view_(view) {}

  [[nodiscard]] TradeLineGeometry geometry(const QRect& rowRect, const QModelIndex& index) const {
    const Metrics& m = metrics();
    const TradeLine& line = view_.lines().row(index.row());
    QRect box = rowRect;
    if (index.row() > 0) box.setTop(box.top() + kTradeRuleHeight);
    const int left = box.left() + kTradeSideInset;
    const int right = box.left() + box.width() - kTradeSideInset;
    const int top = box.top() + kTradeInset;
    TradeLineGeometry g;
    g.remove = QRect(right - m.button.width(), top + (m.content - m.button.height()) / 2, m.button.width(),
                     m.button.height());
    // As wide as a label of the date is.
    const int dateWidth =
        QFontMetrics(view_.font()).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, line.date).width();
    g.date = QRect(g.remove.left() - kTradePartGap - dateWidth, top, dateWidth, m.content);
    const int textWidth = std::max(0, g.date.left() - kTradePartGap - left);
    const int texts = top + (m.content - (2 * m.line + kTradeLineGap)) / 2;
    g.title = QRect(left, texts, textWidth, m.line);
    g.subtitle = QRect(left, texts + m.line + kTradeLineGap, textWidth, m.line);
    return g;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TradeLine& line = view_.lines().row(index.row());
    const TradeLineGeometry g = geometry(option.rect, index);
    const QPalette& palette = option.palette;
    painter->save();
    if (index.row() > 0) {
      // As a plain horizontal rule in the mid colour.
      painter->setPen(QPen(palette.color(QPalette::Mid), 1));
      const int y = option.rect.top() + kTradeRuleHeight / 2;
      painter->drawLine(option.rect.left(), y, option.rect.left() + option.rect.width(), y);
    }
    painter->setFont(view_.font());
    const QFontMetrics fm(view_.font());
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(line.title, Qt::ElideRight, g.title.width()));
    painter->drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter, line.date);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(line.subtitle, Qt::ElideRight, g.subtitle.width()));
    const QColor ink = view_.palette().color(QPalette::WindowText);
    if (!bin_ || binColour_ != ink) {
      bin_ = portfolioIcon(PortfolioSymbol::bin, ink);
      binColour_ = ink;
    }
    paintRowButton(*painter, view_, index, static_cast<int>(TradeLineControl::remove), g.remove, *bin_,
                   metrics().iconSize);
    painter->restore();
  }

  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {1, metrics().rowHeight + (index.row() > 0 ? kTradeRuleHeight : 0)};
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QRect remove = geometry(option.rect, index).remove;
    if (!remove.contains(event->pos())) {
      QToolTip::hideText();
      event->ignore();
      return false;
    }
    QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view->viewport(), remove);
    return true;
  }

 private:
  struct Metrics {
    int iconSize = 16;
    int line = 0;
    QSize button;
    int content = 0;
    int rowHeight = 0;
  };
  [[nodiscard]] const Metrics& metrics() const {
    const QString key = view_.font().key() + QLatin1Char('|') + view_.style()->name();
    if (metrics_ && key == metricsKey_) return *metrics_;
    Metrics m;
    // The size of a tool button's icon when none is set.
    m.iconSize = view_.style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, &view_);
    m.line = QFontMetrics(view_.font()).height();
    m.button = rowButtonSize(view_, m.iconSize);
    m.content = std::max(2 * m.line + kTradeLineGap, m.button.height());
    m.rowHeight = kTradeInset + m.content + kTradeInset;
    metrics_ = m;
    metricsKey_ = key;
    return *metrics_;
  }

  TradesListView& view_;
  mutable std::optional<Metrics> metrics_;
  mutable QString metricsKey_;
  mutable std::optional<QIcon> bin_;
  mutable QColor binColour_;
};

TradesListView::TradesListView(QWidget* parent)
    : PaintedRowsView(parent), model_(new TradesListModel(this)), delegate_(new Delegate(*this)) {
  setObjectName(QStringLiteral("trades-list"));
  setModel(model_);
  setItemDelegate(delegate_);
}

TradesListView::~TradesListView() = default;

void TradesListView::setLines(std::vector<TradeLine> lines) { model_->setRows(std::move(lines)); }

QRect TradesListView::controlRect(const QModelIndex& index, TradeLineControl) const {
  if (!index.isValid()) return {};
  return delegate_->geometry(visualRect(index), index).remove;
}

std::vector<std::pair<int, QRect>> TradesListView::controlsOf(const QModelIndex& index) const {
  return {{static_cast<int>(TradeLineControl::remove), controlRect(index, TradeLineControl::remove)}};
}

void TradesListView::activate(const QModelIndex& index, int) {
  if (onDelete) onDelete(model_->row(index.row()).tradeId);
}

qint64 TradesListView::keyOf(const QModelIndex& index) const { return model_->row(index.row()).tradeId; }

QModelIndex TradesListView::indexOfKey(qint64 key) const { return model_->indexOfKey(key); }

}  // namespace pv
