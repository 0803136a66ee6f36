#include "ui/shell/topbar/top_bar_chips.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "core/clock.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/platform_values.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/shell/topbar/last_backup_relative.h"

namespace pv {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ElidedLabel::setElides(bool elides) {
  elides_ = elides;
  setSizePolicy(elides ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

QSize ElidedLabel::minimumSizeHint() const {
  if (!elides_) return QLabel::minimumSizeHint();
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(QStringLiteral("W…")), metrics.height()};
}

QString ElidedLabel::shownText() const {
  return elides_ ? fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()) : text();
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  if (!elides_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), option.palette, isEnabled(),
                        shownText(), foregroundRole());
}

BarChip::BarChip(BarGlyph glyph, bool compact, QWidget* parent)
    : QWidget(parent), glyph_(glyph), icon_(plainLabel(this)), label_(new ElidedLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, compact ? 0 : 8, 0);
  row->setSpacing(4);
  icon_->setFixedSize(16, 16);
  row->addWidget(icon_);
  row->addWidget(label_, compact ? 1 : 0);
  QFont small = label_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label_->setFont(small);
  label_->setForegroundRole(QPalette::Mid);
  label_->setElides(compact);
  setSizePolicy(compact ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  paintGlyph();
}

void BarChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintGlyph();
}

void BarChip::paintGlyph() { icon_->setPixmap(barGlyphPixmap(glyph_, palette().color(QPalette::Mid), 16)); }

DocumentIdentityChip::DocumentIdentityChip(StateContainer& container, bool compact, QWidget* parent)
    : BarChip(BarGlyph::document, compact, parent) {
  setObjectName(QStringLiteral("documentChip"));
  label()->setObjectName(QStringLiteral("documentChipName"));
  container.observe(this, documentManagerProvider, [this](const DocumentSession& session) {
    label()->setText(session.name);
    setToolTip(session.path.isEmpty() ? QStringLiteral("The default document") : plainAutoText(session.path));
    // Before the manager has a session there is nothing to name.
    setVisible(!session.name.isEmpty());
  });
}

LastBackupChip::LastBackupChip(StateContainer& container, bool compact, QWidget* parent)
    : BarChip(BarGlyph::backup, compact, parent), container_(container) {
  setObjectName(QStringLiteral("backupChip"));
  label()->setObjectName(QStringLiteral("backupChipText"));
  setToolTip(QStringLiteral("Most recent local backup"));
  // Listeners keep what they are told: a value is not read back while it
  // is being made.
  container.observe(this, backupsProvider, [this](const AsyncValue<std::vector<BackupEntry>>& value) {
    backups_ = value.hasData() ? value.value() : std::vector<BackupEntry>{};
    refresh();
  });
  container.observe(this, loftdeskDateFormatProvider, [this](const LoftdeskDateFormat& format) {
    format_ = format;
    refresh();
  });
}

void LastBackupChip::refresh() {
  if (backups_.empty()) {
    setVisible(false);
    return;
  }
  const QString when = lastBackupRelative(*container_.read(liveCatalogueProvider), format_, backups_.front().takenAt,
                                          *container_.read(backupClockProvider));
  label()->setText(container_.read(liveCatalogueProvider)->shellBackupLabel(when));
  setVisible(true);
}

}  // namespace pv
