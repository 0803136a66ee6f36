#include "ui/settings/appearance/hex_accent_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/stroked_icon.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kInvalid = u"Enter a hex color like #1E8E6F"_s;

bool allHexDigits(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool digit = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    if (!digit) return false;
  }
  return true;
}

// A label tag with its hole.
QIcon tagIcon(const QColor& colour) {
  return strokedIcon(colour, 18, [](QPainter& painter) {
    const QPointF outline[] = {{3, 3}, {10, 3}, {17, 10}, {10, 17}, {3, 10}};
    painter.drawPolygon(outline, 5);
    painter.drawEllipse(QPointF(7, 7), 1.2, 1.2);
  });
}

}  // namespace

std::optional<QRgb> parseHexAccent(const QString& text) {
  QString digits = text.trimmed();
  digits.remove(u'#');
  if (digits.size() == 6) digits.prepend(u"FF"_s);
  if (digits.size() != 8 || !allHexDigits(digits)) return std::nullopt;
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return static_cast<QRgb>(value);
}

QString hexAccentText(const QColor& colour) {
  return u"#"_s + QStringLiteral("%1").arg(colour.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

HexAccentField::HexAccentField(std::optional<QColor> initial, std::function<void(const QColor&)> onChange,
                               QWidget* parent)
    : QWidget(parent), onChange_(std::move(onChange)) {
  setObjectName(u"settings-hex-accent-row"_s);
  auto* row = new FlowLayout(12, 8, this);
  row->setContentsMargins(0, 0, 0, 0);

  auto* box = new QWidget(this);
  box->setFixedWidth(kFieldWidth);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  field_ = new QLineEdit(box);
  field_->setObjectName(u"settings-hex-accent"_s);
  field_->setPlaceholderText(u"#1E8E6F"_s);
  field_->addAction(tagIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
  if (initial) field_->setText(hexAccentText(*initial));
  column->addWidget(literalBuddyLabel(u"Hex accent"_s, field_, box));
  column->addWidget(field_);
  error_ = errorLine(u"settings-hex-accent-error"_s, box);
  column->addWidget(error_);
  row->addWidget(box);

  apply_ = new QPushButton(u"Apply"_s, this);
  apply_->setObjectName(u"settings-hex-accent-apply"_s);
  row->addWidget(apply_);

  QObject::connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { apply(); });
}

QString HexAccentField::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void HexAccentField::apply() {
  const std::optional<QRgb> colour = parseHexAccent(field_->text());
  if (!colour) {
    error_->setText(kInvalid);
    error_->show();
    return;
  }
  error_->clear();
  error_->hide();
  if (onChange_) onChange_(QColor::fromRgba(*colour));
}

}  // namespace pv
