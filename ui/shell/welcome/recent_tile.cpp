#include "ui/shell/welcome/recent_tile.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/text/app_localizations_en.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/shell/topbar/top_bar_chips.h"

namespace pv {

QString agoText(const AppLocalizations& text, const QDateTime& then, const QDateTime& now) {
  const qint64 seconds = then.secsTo(now);
  if (seconds < 60) return QStringLiteral("just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return text.commonAgoMinutes(static_cast<int>(minutes));
  const qint64 hours = minutes / 60;
  if (hours < 24) return text.commonAgoHours(static_cast<int>(hours));
  const qint64 days = hours / 24;
  if (days < 7) return text.commonAgoDays(static_cast<int>(days));
  if (days < 30) return text.commonAgoWeeks(static_cast<int>(days / 7));
  if (days <= 364) return text.commonAgoMonths(static_cast<int>(days / 30));
  return text.commonAgoYears(static_cast<int>(days / 365));
}

QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

namespace {

QLabel* line(const QString& text, const QString& name, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

RecentTile::RecentTile(const DocumentMeta& entry, bool exists, const QDateTime& now, std::function<void()> open,
                       std::function<void()> remove, QWidget* parent)
    : QWidget(parent), exists_(exists), open_(std::move(open)) {
  setObjectName(QStringLiteral("recentTile"));
  setProperty("path", entry.path);
  setToolTip(plainAutoText(entry.path));
  if (exists) setCursor(Qt::PointingHandCursor);
  const AppLocalizationsEn text;

  auto* icon = plainLabel(this);
  icon->setObjectName(QStringLiteral("recentTileIcon"));
  icon->setProperty("missing", !exists);
  icon->setPixmap(style()->standardIcon(exists ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxCritical).pixmap(24));

  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  // Cut at the room the tile has, not at a fixed width; the label keeps the
  // whole name for its accessible name.
  auto* title = new ElidedLabel(this);
  title->setObjectName(QStringLiteral("recentTileTitle"));
  title->setElides(true);
  title->setText(entry.name);
  lines->addWidget(title);
  if (const QString folder = folderOf(entry.path); !folder.isEmpty()) {
    // A long folder is cut too: at its full width it would push the remove
    // button out of the tile.
    auto* folderLine = new ElidedLabel(this);
    folderLine->setObjectName(QStringLiteral("recentTileFolder"));
    folderLine->setForegroundRole(QPalette::PlaceholderText);
    folderLine->setElides(true);
    folderLine->setText(folder);
    lines->addWidget(folderLine);
  }
  if (exists) {
    QStringList counts;
    if (entry.accounts) counts << text.accountsCount(static_cast<int>(*entry.accounts));
    if (entry.transactions) counts << text.shellWelcomeTransactions(static_cast<int>(*entry.transactions));
    if (!counts.isEmpty()) lines->addWidget(line(counts.join(QStringLiteral(" · ")), QStringLiteral("recentTileCounts"), this));
  } else {
    auto* missing = new QLabel(QStringLiteral("Missing — file not found"), this);
    missing->setObjectName(QStringLiteral("recentTileMissing"));
    QPalette red = missing->palette();
    red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));  // the error tone
    missing->setPalette(red);
    lines->addWidget(missing);
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->addWidget(icon);
  row->addLayout(lines, 1);
  if (entry.hasOpenedTime()) row->addWidget(line(agoText(text, entry.lastOpened, now), QStringLiteral("recentTileAgo"), this));
  auto* removeButton = new QToolButton(this);
  removeButton->setObjectName(QStringLiteral("recentTileRemove"));
  removeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  removeButton->setToolTip(QStringLiteral("Remove from recents"));
  removeButton->setAccessibleName(QStringLiteral("Remove from recents"));
  removeButton->setAutoRaise(true);
  QObject::connect(removeButton, &QToolButton::clicked, this, [remove = std::move(remove)] {
    if (remove) remove();
  });
  row->addWidget(removeButton);

  if (!exists) {
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(0.5);
    setGraphicsEffect(faded);
  }
}

void RecentTile::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && exists_ && open_ && rect().contains(event->position().toPoint())) open_();
}

}  // namespace pv
