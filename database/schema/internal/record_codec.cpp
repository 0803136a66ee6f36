#include "database/schema/internal/record_codec.h"

namespace pv::record_codec {
namespace {

constexpr qsizetype kShownValueLength = 64;

QString shownValue(const SqlValue& value) {
  QString text = describeSqlValue(value);
  if (text.size() > kShownValueLength) text = text.left(kShownValueLength) + QStringLiteral("…");
  return text;
}

}  // namespace

void throwUnreadable(const ReadContext& context, const Column& column, const SqlValue& shown, const char* what) {
  throw RowMappingError(context.spec.sqlName, column.sqlName, shownValue(shown) + QLatin1Char(' ') + QLatin1String(what));
}

void throwNull(const ReadContext& context, const Column& column) {
  throw RowMappingError(context.spec.sqlName, column.sqlName, QStringLiteral("NULL in a non-null field"));
}

}  // namespace pv::record_codec
