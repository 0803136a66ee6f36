#include "ui/mileage/trip_row.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

#include "core/future_watch.h"
#include "mileage/model/mileage_format.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/mileage/mileage_glyphs.h"
#include "ui/mileage/trip_form_values.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

const QColor kBusiness(0x2E7D32);
const QColor kPersonal(0x1565C0);

QLabel* line(const QString& text, const QString& name, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QFont scaled(const QFont& font, double factor) {
  QFont small = font;
  small.setPointSizeF(small.pointSizeF() * factor);
  return small;
}

}  // namespace

TripRow::TripRow(const Trip& trip, std::optional<QString> vehicleLabel, const NumberMarks& marks,
                 const LoftdeskDateFormat& format, TripRowActions actions, QWidget* parent)
    : QWidget(parent), trip_(trip), actions_(std::move(actions)) {
  setObjectName(u"trip-row-"_s + trip.uid);
  content_ = new QWidget(this);
  content_->setObjectName(u"trip-row-content"_s);
  content_->setAutoFillBackground(true);
  content_->setBackgroundRole(QPalette::Base);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(12, 8, 8, 8);

  const QColor muted = palette().color(QPalette::PlaceholderText);
  auto* kind = new QLabel(content_);
  kind->setObjectName(u"trip-kind"_s);
  kind->setPixmap(mileageIcon(trip.autoDetected ? MileageGlyph::locationFix : MileageGlyph::note, muted, 22)
                      .pixmap(22, 22));
  kind->setToolTip(trip.autoDetected ? u"Auto-tracked"_s : u"Manual entry"_s);
  row->addWidget(kind, 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  QString title = format.shortDate(trip.startTime.toLocalTime().date()) + u" — "_s +
                  formatMiles(trip.distanceMeters, marks);
  if (vehicleLabel) title += u" — "_s + *vehicleLabel;
  QLabel* heading = line(title, u"trip-title"_s, content_);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  text->addWidget(heading);
  QLabel* times = line(tripTimeLabel(trip.startTime, trip.endTime), u"trip-time"_s, content_);
  times->setFont(scaled(times->font(), 0.85));
  times->setForegroundRole(QPalette::PlaceholderText);
  text->addWidget(times);
  text->addWidget(line(trip.purpose.isEmpty() ? u"No purpose noted"_s : trip.purpose, u"trip-purpose"_s, content_));
  if (const std::optional<QString> odometer = odometerLabel(trip.odometerEnd, marks, trip.odometerStart)) {
    text->addWidget(line(*odometer, u"trip-odometer"_s, content_));
  }
  if (trip.autoDetected) {
    const ConfidenceBand band = confidenceBand(trip.confidence);
    QLabel* badge = line(confidenceText(band), u"trip-confidence"_s, content_);
    badge->setFont(scaled(badge->font(), 0.85));
    badge->setForegroundRole(QPalette::WindowText);
    QPalette colours = badge->palette();
    colours.setColor(QPalette::WindowText, confidenceColour(band));
    badge->setPalette(colours);
    text->addWidget(badge);
  }
  row->addLayout(text, 1);

  classification_ = new QComboBox(content_);
  classification_->setObjectName(u"trip-classification"_s);
  classification_->setAccessibleName(u"Classification"_s);
  classification_->setFrame(false);
  for (const TripClassification value :
       {TripClassification::unclassified, TripClassification::business, TripClassification::personal}) {
    classification_->addItem(classificationLabel(value), static_cast<int>(value));
  }
  classification_->setCurrentIndex(static_cast<int>(trip.classification));
  connect(classification_, &QComboBox::activated, this, [this](int index) {
    const auto chosen = static_cast<TripClassification>(classification_->itemData(index).toInt());
    // Not waited for: the list follows the trips stream.
    if (actions_.classify) (void)actions_.classify(trip_, chosen);
  });
  row->addWidget(classification_, 0, Qt::AlignVCenter);

  if (trip.classification == TripClassification::business && !trip.linkedTransactionUid) {
    auto* post = new QToolButton(content_);
    post->setObjectName(u"trip-post"_s);
    post->setIcon(mileageIcon(MileageGlyph::receipt, palette().color(QPalette::ButtonText), 20));
    post->setToolTip(u"Post as expense"_s);
    post->setAccessibleName(u"Post as expense"_s);
    post->setAutoRaise(true);
    connect(post, &QToolButton::clicked, this, [this] {
      if (actions_.post) actions_.post(trip_);
    });
    row->addWidget(post, 0, Qt::AlignVCenter);
  }
  if (trip.classification == TripClassification::business && trip.linkedTransactionUid) {
    auto* posted = new QLabel(content_);
    posted->setObjectName(u"trip-posted"_s);
    posted->setPixmap(mileageIcon(MileageGlyph::checkMark, kBusiness, 20).pixmap(20, 20));
    posted->setToolTip(u"Posted as an expense"_s);
    row->addWidget(posted, 0, Qt::AlignVCenter);
  }

  auto* remove = new QToolButton(content_);
  remove->setObjectName(u"trip-delete"_s);
  remove->setIcon(mileageIcon(MileageGlyph::bin, palette().color(QPalette::ButtonText), 20));
  remove->setToolTip(u"Delete trip"_s);
  remove->setAccessibleName(u"Delete trip"_s);
  remove->setAutoRaise(true);
  connect(remove, &QToolButton::clicked, this, [this] {
    if (actions_.remove) actions_.remove(trip_);
  });
  row->addWidget(remove, 0, Qt::AlignVCenter);
  setMinimumHeight(content_->sizeHint().height());
}

QSize TripRow::sizeHint() const { return content_->sizeHint(); }
QSize TripRow::minimumSizeHint() const { return content_->minimumSizeHint(); }

void TripRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  content_->setGeometry(offset_, 0, width(), height());
}

void TripRow::setOffset(int offset) {
  offset_ = offset;
  content_->move(offset_, 0);
  update();
}

std::optional<TripClassification> TripRow::swipeOutcome() const {
  const int towardsEnd = layoutDirection() == Qt::RightToLeft ? -offset_ : offset_;
  if (towardsEnd >= kSwipeDistance) return TripClassification::business;
  if (towardsEnd <= -kSwipeDistance) return TripClassification::personal;
  return std::nullopt;
}

void TripRow::paintEvent(QPaintEvent*) {
  if (offset_ == 0) return;
  // The uncovered side tells what letting go does.
  const bool business = (layoutDirection() == Qt::RightToLeft ? -offset_ : offset_) > 0;
  const QColor colour = business ? kBusiness : kPersonal;
  QPainter painter(this);
  QColor tint = colour;
  tint.setAlphaF(0.15f);
  painter.fillRect(rect(), tint);
  const QString word = business ? u"Business"_s : u"Personal"_s;
  const MileageGlyph glyph = business ? MileageGlyph::briefcase : MileageGlyph::person;
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  const int wordWidth = painter.fontMetrics().horizontalAdvance(word);
  const int middle = height() / 2;
  const bool atLeft = business == (layoutDirection() != Qt::RightToLeft);
  // Business gathers at the start side, icon first; personal at the end
  // side, the word before the icon.
  const int blockWidth = 22 + 8 + wordWidth;
  const int left = atLeft ? 16 : width() - 16 - blockWidth;
  const int iconLeft = business ? left : left + wordWidth + 8;
  const int wordLeft = business ? left + 30 : left;
  paintMileageGlyph(painter, QRectF(iconLeft, middle - 11, 22, 22), glyph, colour);
  painter.setPen(colour);
  painter.drawText(QRect(wordLeft, 0, wordWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, word);
}

void TripRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || settling_) return QWidget::mousePressEvent(event);
  pressedAt_ = event->position().toPoint();
  dragging_ = false;
  event->accept();
}

void TripRow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_) return QWidget::mouseMoveEvent(event);
  const int dx = event->position().toPoint().x() - pressedAt_->x();
  if (!dragging_ && std::abs(dx) >= kDragStart) dragging_ = true;
  if (dragging_) setOffset(dx);
  event->accept();
}

void TripRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint pressedAt = *std::exchange(pressedAt_, std::nullopt);
  event->accept();
  if (!dragging_) {
    if (actions_.open) actions_.open(trip_);
    return;
  }
  dragging_ = false;
  setOffset(event->position().toPoint().x() - pressedAt.x());
  const std::optional<TripClassification> outcome = swipeOutcome();
  if (!outcome || !actions_.classify) {
    setOffset(0);
    return;
  }
  // The row stays where it was let go until the write ends, then slides back.
  settling_ = true;
  whenFinished(this, actions_.classify(trip_, *outcome), [this](const QFuture<void>&) {
    settling_ = false;
    setOffset(0);
  });
}

}  // namespace pv::mileage
