#include "core/legacy_amounts.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace pv {

using namespace Qt::Literals::StringLiterals;

Decimal byTheImportRule(const Decimal& value) {
  const double asDouble = value.toDouble();
  if (!std::isfinite(asDouble)) return value;
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, asDouble);
  if (written.ec != std::errc()) return value;
  return Decimal::parse(std::string_view(text, static_cast<std::size_t>(written.ptr - text))).value_or(value);
}

std::optional<Decimal> plainNumberExpression(const QString& text) {
  static const QRegularExpression pointed(u"^[+-]?[0-9]+(\\.[0-9]+)?$"_s);
  static const QRegularExpression comma(u"^[+-]?[0-9]+,[0-9]{1,2}$"_s);
  const QString trimmed = text.trimmed();
  if (pointed.match(trimmed).hasMatch()) return Decimal::parse(QStringView(trimmed));
  if (comma.match(trimmed).hasMatch()) {
    QString pointedText = trimmed;
    pointedText.replace(u',', u'.');
    return Decimal::parse(QStringView(pointedText));
  }
  return std::nullopt;
}

}  // namespace pv
