#include "ui/shell/layout/navigation_controls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/platform/announcer.h"
#include "ui/shell/layout/destination_icons.h"
#include "ui/shell/layout/shell_layout.h"

namespace pv {

NavIconLook navIconFor(const AppDestination& entry, const BadgeValues& badges) {
  NavIconLook look{entry.icon, QStringLiteral("NavIcon"), std::nullopt, 0, {}};
  switch (entry.id) {
    case DestinationId::schedule:
      look.kind = QStringLiteral("ScheduleBadgeIcon");
      look.badge = countBadge(badges.dueSchedules);
      break;
    case DestinationId::settings:
      look.kind = QStringLiteral("DoctorBadgeIcon");
      look.badge = countBadge(badges.doctorNotices);
      break;
    case DestinationId::cloud:
      look.kind = QStringLiteral("CloudAttentionIcon");
      if (badges.syncNeedsAttention) {
        look.badge = QString();
        look.dotSize = 8;
        look.toolTip = QStringLiteral("Sync needs your attention.");
      }
      break;
    default:
      break;
  }
  return look;
}

NavIcon::NavIcon(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void NavIcon::setLook(const NavIconLook& look) {
  look_ = look;
  setObjectName(look.kind);
  setToolTip(look.toolTip);
  if (parentWidget() != nullptr) parentWidget()->setToolTip(look.toolTip);
  update();
}

void NavIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
  paintNavGlyph(painter, box, look_.glyph, palette().color(QPalette::WindowText), palette().color(QPalette::Window));
  if (!look_.badge) return;
  const QColor badgeColor = palette().color(QPalette::Highlight);
  if (look_.badge->isEmpty()) {
    const qreal d = look_.dotSize > 0 ? look_.dotSize : 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeColor);
    painter.drawEllipse(QRectF(box.right() - d + 2, box.top() - 2, d, d));
    return;
  }
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  const qreal w = std::max<qreal>(16, QFontMetricsF(font).horizontalAdvance(*look_.badge) + 8);
  const QRectF pill(std::min<qreal>(box.right() - 6, width() - w), 0, w, 16);
  QPainterPath path;
  path.addRoundedRect(pill, 8, 8);
  painter.fillPath(path, badgeColor);
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(pill, Qt::AlignCenter, *look_.badge);
}

DestinationButton::DestinationButton(Shape shape, const QString& label, QWidget* parent)
    : QAbstractButton(parent), shape_(shape), icon_(new NavIcon(this)), label_(plainLabel(label, this)) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(label);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (shape == Shape::stacked) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSpacing(2);
    layout_->addWidget(icon_, 0, Qt::AlignHCenter);
    layout_->addWidget(label_);
    label_->setAlignment(Qt::AlignHCenter);
  } else {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(16, 8, 16, 8);
    layout_->setSpacing(16);
    layout_->addWidget(icon_);
    layout_->addWidget(label_, 1);
  }
}

QSize DestinationButton::sizeHint() const {
  // Room for the label in bold, which the selected entry uses.
  QFont bold = label_->font();
  bold.setBold(true);
  const int labelWidth = QFontMetrics(bold).horizontalAdvance(label_->text()) + 16;
  return layout_->sizeHint().expandedTo(QSize(std::max(56, labelWidth), 40));
}

void DestinationButton::setIcons(const NavIconLook& look, std::optional<NavGlyph> selectedGlyph) {
  look_ = look;
  selectedGlyph_ = selectedGlyph;
  showIcon();
}

void DestinationButton::checkStateSet() {
  QFont font = label_->font();
  font.setBold(isChecked());
  label_->setFont(font);
  showIcon();
  update();
}

void DestinationButton::showIcon() {
  if (isChecked() && selectedGlyph_) {
    icon_->setLook(NavIconLook{*selectedGlyph_, look_.kind, std::nullopt, 0, {}});
  } else {
    icon_->setLook(look_);
  }
}

void DestinationButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isChecked()) {
    QColor pill = palette().color(QPalette::Highlight);
    pill.setAlpha(60);
    const QRect area = shape_ == Shape::stacked ? icon_->geometry().adjusted(-10, -2, 10, 2) : rect().adjusted(4, 2, -4, -2);
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 2.0, area.height() / 2.0);
    painter.fillPath(path, pill);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

DestinationFocusAnnouncer::DestinationFocusAnnouncer(QWidget* label, QString announcement,
                                                     std::shared_ptr<Announcer> announcer)
    : QObject(label), label_(label), announcement_(std::move(announcement)), announcer_(std::move(announcer)) {
  attach();
}

void DestinationFocusAnnouncer::attach() {
  for (const QPointer<QWidget>& widget : watched_) {
    if (widget) widget->removeEventFilter(this);
  }
  watched_.clear();
  QWidget* node = label_;
  while (node != nullptr) {
    node->installEventFilter(this);
    watched_.emplace_back(node);
    if (node->focusPolicy() != Qt::NoFocus) break;
    node = node->parentWidget();
  }
  node_ = node;
}

bool DestinationFocusAnnouncer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ParentChange) {
    attach();
  } else if (event->type() == QEvent::FocusIn && watched == node_ && announcer_ && announcer_->active()) {
    announcer_->announce(announcement_, Qt::LeftToRight);
  }
  return false;
}

RailHeader::RailHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RailHeader"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 12, 8, 12);
  auto* name = new QLabel(QStringLiteral("Pennyvane\nLoftdesk"), this);
  name->setAlignment(Qt::AlignHCenter);
  QFont font = name->font();
  font.setBold(true);
  name->setFont(font);
  layout->addWidget(name);
}

namespace {

QString itemName(const char* prefix, DestinationId id) { return QString::fromLatin1(prefix) + destinationName(id); }

}  // namespace

CompactNavigationBar::CompactNavigationBar(std::function<void(int)> select, std::function<void()> openMore,
                                           QWidget* parent)
    : QWidget(parent), select_(std::move(select)), openMore_(std::move(openMore)), row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("CompactNavigationBar"));
  row_->setContentsMargins(4, 4, 4, 4);
  row_->setSpacing(0);
}

void CompactNavigationBar::setDestinations(const AppDestinations& list, int selected, const BadgeValues& badges) {
  list_ = list;
  for (auto& [index, item] : items_) delete item;
  items_.clear();
  delete more_;
  for (const int index : compactBarIndices(list_)) {
    const AppDestination& entry = list_[static_cast<std::size_t>(index)];
    auto* item = new DestinationButton(DestinationButton::Shape::stacked, destinationLabel(entry.id), this);
    item->setObjectName(itemName("compactItem_", entry.id));
    connect(item, &QAbstractButton::clicked, this, [this, index] { select_(index); });
    row_->addWidget(item, 1);
    item->show();
    items_.emplace_back(index, item);
  }
  more_ = new DestinationButton(DestinationButton::Shape::stacked, QStringLiteral("More"), this);
  more_->setObjectName(QStringLiteral("compactItem_more"));
  more_->setIcons(NavIconLook{NavGlyph{IconMotif::moreDots, false}, QStringLiteral("NavIcon"), {}, 0, {}},
                  std::nullopt);
  connect(more_, &QAbstractButton::clicked, this, [this] { openMore_(); });
  row_->addWidget(more_, 1);
  more_->show();
  setBadges(badges);
  setSelected(selected);
}

void CompactNavigationBar::setSelected(int selected) {
  bool onBar = false;
  for (auto& [index, item] : items_) {
    item->setChecked(index == selected);
    onBar = onBar || index == selected;
  }
  if (more_ != nullptr) more_->setChecked(!onBar);
}

void CompactNavigationBar::setBadges(const BadgeValues& badges) {
  for (auto& [index, item] : items_) {
    const AppDestination& entry = list_[static_cast<std::size_t>(index)];
    item->setIcons(navIconFor(entry, badges), entry.selectedIcon);
  }
}

namespace {

// The handle at the top of a sheet.
class DragHandle final : public QWidget {
 public:
  explicit DragHandle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetDragHandle"));
    setFixedHeight(20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 8, 32, 4), 2, 2);
  }
};

}  // namespace

MoreSheet::MoreSheet(const AppDestinations& list, int selected, const BadgeValues& badges,
                     std::function<void(int)> select, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("MoreSheet"));
  setModal(true);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  column->addWidget(new DragHandle(this));
  for (const int index : compactMoreIndices(list)) {
    const AppDestination& entry = list[static_cast<std::size_t>(index)];
    auto* row = new DestinationButton(DestinationButton::Shape::row, destinationLabel(entry.id), this);
    row->setObjectName(itemName("moreRow_", entry.id));
    row->setIcons(navIconFor(entry, badges), std::nullopt);
    row->setChecked(index == selected);
    connect(row, &QAbstractButton::clicked, this, [this, select, index] {
      accept();
      select(index);
    });
    column->addWidget(row);
  }
}

}  // namespace pv
