#include "ui/schedule/schedule_row_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolTip>

#include <algorithm>
#include <array>

#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/schedule/schedule_glyphs.h"
#include "ui/schedule/schedule_list_model.h"
#include "ui/schedule/schedule_list_view.h"

namespace pv {
namespace {

// The row's box: 16 pixels in on the left, 8 on the other sides; the
// avatar, then 12 pixels, then the two lines of text 2 pixels apart; the
// parts of the second line 4 pixels apart.
constexpr int kRowLeftInset = 16;
constexpr int kRowInset = 8;
constexpr int kAvatarSide = 36;
constexpr int kAvatarGap = 12;
constexpr int kRowLineGap = 2;
constexpr int kRowPartGap = 4;
constexpr int kPostingMarkSide = 16;

}  // namespace

QString scheduleRowControlLabel(ScheduleRowControl control) {
  switch (control) {
    case ScheduleRowControl::post: return QStringLiteral("Post now");
    case ScheduleRowControl::enter: return QStringLiteral("Enter into register");
    case ScheduleRowControl::skip: return QStringLiteral("Skip");
    case ScheduleRowControl::edit: return QStringLiteral("Edit schedule");
    case ScheduleRowControl::remove: return QStringLiteral("Delete schedule");
    case ScheduleRowControl::menu: return QStringLiteral("Show menu");
  }
  return {};
}

namespace {

ScheduleGlyph glyphOf(ScheduleRowControl control) {
  switch (control) {
    case ScheduleRowControl::post: return ScheduleGlyph::postTick;
    case ScheduleRowControl::enter: return ScheduleGlyph::enterLines;
    case ScheduleRowControl::skip: return ScheduleGlyph::skip;
    case ScheduleRowControl::edit: return ScheduleGlyph::edit;
    case ScheduleRowControl::remove: return ScheduleGlyph::remove;
    case ScheduleRowControl::menu: return ScheduleGlyph::more;
  }
  return ScheduleGlyph::more;
}

// As a QToolButton with auto-raise and only an icon sets up its option.
QStyleOptionToolButton buttonOption(const QWidget& view, const QIcon& icon, bool hasMenu) {
  QStyleOptionToolButton option;
  option.initFrom(&view);
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
  option.state |= QStyle::State_AutoRaise | QStyle::State_Raised;
  option.iconSize = QSize(kScheduleGlyphSize, kScheduleGlyphSize);
  option.icon = icon;
  option.toolButtonStyle = Qt::ToolButtonIconOnly;
  option.arrowType = Qt::NoArrow;
  option.subControls = QStyle::SC_ToolButton;
  option.activeSubControls = QStyle::SC_None;
  option.features = hasMenu ? QStyleOptionToolButton::HasMenu : QStyleOptionToolButton::None;
  option.font = view.font();
  return option;
}

QSize buttonSize(const QWidget& view, bool hasMenu) {
  QStyleOptionToolButton option = buttonOption(view, QIcon(), hasMenu);
  option.rect.setSize(option.iconSize);
  return view.style()->sizeFromContents(QStyle::CT_ToolButton, &option, option.iconSize, &view);
}

QColor tintOf(ScheduleRowKind kind, const QPalette& palette) {
  const bool dark = palette.color(QPalette::Window).lightness() < 128;
  const FinanceColors& finance = financeColors(dark ? Brightness::dark : Brightness::light, false);
  switch (kind) {
    case ScheduleRowKind::transfer: return finance.transfer;
    case ScheduleRowKind::deposit: return finance.positive;
    case ScheduleRowKind::withdrawal: return finance.negative;
  }
  return finance.negative;
}

AppIcon avatarIcon(ScheduleRowKind kind) {
  switch (kind) {
    case ScheduleRowKind::transfer: return AppIcon::transfer;
    case ScheduleRowKind::deposit: return AppIcon::arrowDown;
    case ScheduleRowKind::withdrawal: return AppIcon::arrowUp;
  }
  return AppIcon::arrowUp;
}

// As wide as a label of the text.
int labelWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text).width();
}

void drawElided(QPainter& painter, const QRect& rect, const QString& text, int flags) {
  if (rect.width() <= 0) return;
  painter.drawText(rect, flags, painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

std::optional<ScheduleRowControl> ScheduleRowGeometry::controlAt(const QPoint& point) const {
  for (const auto& [control, rect] : controls) {
    if (rect.contains(point)) return control;
  }
  return std::nullopt;
}

QRect ScheduleRowGeometry::rectOf(ScheduleRowControl control) const {
  for (const auto& [shown, rect] : controls) {
    if (shown == control) return rect;
  }
  return {};
}

ScheduleRowDelegate::ScheduleRowDelegate(ScheduleListView& view) : QStyledItemDelegate(&view), view_(view) {}

const ScheduleRowDelegate::Metrics& ScheduleRowDelegate::metrics() const {
  const QFont font = view_.font();
  const QString key = font.key() + QLatin1Char('|') + view_.style()->name();
  if (metrics_ && key == metricsKey_) return *metrics_;
  Metrics m;
  m.font = font;
  m.bold = font;
  m.bold.setBold(true);
  m.titleHeight = QFontMetrics(m.bold).height();
  m.lineHeight = QFontMetrics(font).height();
  m.dateHeight = std::max(m.lineHeight, m.titleHeight);  // bold when due
  m.button = buttonSize(view_, false);
  m.menuButton = buttonSize(view_, true);
  m.secondLine = std::max({m.lineHeight + m.dateHeight, m.button.height(), m.menuButton.height(), kPostingMarkSide});
  m.rowHeight = kRowInset + m.titleHeight + kRowLineGap + m.secondLine + kRowInset;
  metrics_ = m;
  metricsKey_ = key;
  return *metrics_;
}

ScheduleRowGeometry ScheduleRowDelegate::geometry(const QRect& rowRect, const QModelIndex& index) const {
  const Metrics& m = metrics();
  const ScheduleListItem& row = view_.rows().item(index.row());
  QRect box = rowRect;
  if (index.row() > 0) box.setTop(box.top() + kDividerHeight);
  const int left = box.left() + kRowLeftInset;
  const int top = box.top() + kRowInset;
  const int right = box.left() + box.width() - kRowInset;  // one past the last pixel

  ScheduleRowGeometry g;
  g.avatar = QRect(left, top, kAvatarSide, kAvatarSide);
  const int textLeft = left + kAvatarSide + kAvatarGap;
  g.title = QRect(textLeft, top, std::max(0, right - textLeft), m.titleHeight);
  const int second = top + m.titleHeight + kRowLineGap;

  // The second line is laid out from the right: the buttons, the amounts,
  // and the details take what is left.
  const bool posting = view_.rows().posting(row.schedule.id);
  const bool wide = box.width() >= kScheduleRowWideWidth;
  std::vector<std::pair<std::optional<ScheduleRowControl>, QSize>> parts;
  parts.emplace_back(posting ? std::nullopt : std::optional(ScheduleRowControl::post),
                     posting ? QSize(kPostingMarkSide, kPostingMarkSide) : m.button);
  parts.emplace_back(ScheduleRowControl::enter, m.button);
  if (wide) {
    for (ScheduleRowControl control :
         {ScheduleRowControl::skip, ScheduleRowControl::edit, ScheduleRowControl::remove}) {
      parts.emplace_back(control, m.button);
    }
  } else {
    parts.emplace_back(ScheduleRowControl::menu, m.menuButton);
  }
  int x = right;
  std::vector<std::pair<ScheduleRowControl, QRect>> placed;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    const QSize size = part->second;
    x -= size.width();
    const QRect rect(x, second + (m.secondLine - size.height()) / 2, size.width(), size.height());
    if (part->first) {
      placed.emplace_back(*part->first, rect);
    } else {
      g.postingMark = rect;
    }
    x -= kRowPartGap;
  }
  g.controls.assign(placed.rbegin(), placed.rend());

  const QFont dateFont = row.look.due ? m.bold : m.font;
  const int amountsWidth = std::max(labelWidth(m.font, row.look.amountText), labelWidth(dateFont, row.look.nextDateText));
  g.amount = QRect(x - amountsWidth, second, amountsWidth, m.lineHeight);
  g.nextDate = QRect(x - amountsWidth, second + m.lineHeight, amountsWidth, m.dateHeight);
  const int detailsRight = x - amountsWidth - kRowPartGap;
  g.details = QRect(textLeft, second, std::max(0, detailsRight - textLeft), m.secondLine);
  return g;
}

QSize ScheduleRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  return {1, metrics().rowHeight + (index.row() > 0 ? kDividerHeight : 0)};
}

void ScheduleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const Metrics& m = metrics();
  const ScheduleListItem& row = view_.rows().item(index.row());
  const ScheduleRowGeometry g = geometry(option.rect, index);
  const QPalette& palette = option.palette;
  const QColor ink = palette.color(QPalette::WindowText);
  painter->save();
  if (index.row() > 0) {
    // As a plain horizontal rule: one pixel in the middle of three.
    painter->setPen(QPen(ink, 1));
    const int y = option.rect.top() + kDividerHeight / 2;
    painter->drawLine(option.rect.left(), y, option.rect.left() + option.rect.width(), y);
  }

  const QColor tint = tintOf(row.look.kind, palette);
  QColor disc = tint;
  disc.setAlpha(40);
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(Qt::NoPen);
  painter->setBrush(disc);
  painter->drawEllipse(g.avatar);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setBrush(Qt::NoBrush);
  // The symbol takes half the disc.
  const QRectF avatar(g.avatar);
  const double side = std::min(avatar.width(), avatar.height()) / 2;
  paintAppIcon(*painter, QRectF(avatar.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
               avatarIcon(row.look.kind), tint);

  painter->setFont(m.bold);
  painter->setPen(ink);
  drawElided(*painter, g.title, row.look.title, Qt::AlignLeft | Qt::AlignVCenter);
  painter->setFont(m.font);
  drawElided(*painter, g.details, row.look.details, Qt::AlignLeft | Qt::AlignVCenter);
  painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, row.look.amountText);
  painter->setFont(row.look.due ? m.bold : m.font);
  painter->setPen(row.look.due ? palette.color(QPalette::BrightText) : ink);
  painter->drawText(g.nextDate, Qt::AlignRight | Qt::AlignVCenter, row.look.nextDateText);

  for (const auto& [control, rect] : g.controls) paintControl(*painter, rect, index, control, row);
  if (!g.postingMark.isEmpty()) paintPostingMark(*painter, g.postingMark);
  painter->restore();
}

void ScheduleRowDelegate::paintControl(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                       ScheduleRowControl control, const ScheduleListItem& row) const {
  // Post now is highlighted while the schedule is due.
  const QColor colour = control == ScheduleRowControl::post && row.look.due
                            ? view_.palette().color(QPalette::Highlight)
                            : view_.palette().color(QPalette::WindowText);
  const std::pair<int, QRgb> key{static_cast<int>(glyphOf(control)), colour.rgba()};
  auto icon = icons_.find(key);
  if (icon == icons_.end()) icon = icons_.emplace(key, scheduleGlyph(glyphOf(control), colour)).first;

  QStyleOptionToolButton option = buttonOption(view_, icon->second, control == ScheduleRowControl::menu);
  option.rect = rect;
  if (!view_.controlEnabled(index, control)) {
    option.state &= ~QStyle::State_Enabled;
  } else {
    if (view_.hovered(index, control)) option.state |= QStyle::State_MouseOver;
    if (view_.pressed(index, control)) {
      option.state |= QStyle::State_Sunken;
      option.state &= ~QStyle::State_Raised;
      option.activeSubControls = QStyle::SC_ToolButton;
    }
  }
  if (view_.focused(index, control)) option.state |= QStyle::State_HasFocus;
  view_.style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &view_);
}

void ScheduleRowDelegate::paintPostingMark(QPainter& painter, const QRect& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(view_.palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(rect).adjusted(2, 2, -2, -2), -view_.spinnerStep() * 30 * 16, 270 * 16);
  painter.restore();
}

bool ScheduleRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const ScheduleListItem& row = view_.rows().item(index.row());
  const ScheduleRowGeometry g = geometry(option.rect, index);
  const QPoint at = event->pos();
  QString text;
  QRect area;
  if (const std::optional<ScheduleRowControl> control = g.controlAt(at)) {
    text = scheduleRowControlLabel(*control);
    area = g.rectOf(*control);
  } else if (g.title.contains(at)) {
    text = row.look.title;
    area = g.title;
  } else if (g.details.contains(at)) {
    text = row.look.details;
    area = g.details;
  } else if (g.amount.contains(at)) {
    text = row.look.amountToolTip;
    area = g.amount;
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  QToolTip::showText(event->globalPos(), plainAutoText(text), view->viewport(), area);
  return true;
}

}  // namespace pv
