#include "database/engine/sql_value.h"

namespace pv {

const SqlValue* findColumn(const ColumnMap& columns, std::string_view name) noexcept {
  for (const ColumnValue& entry : columns) {
    if (entry.name == name) return &entry.value;
  }
  return nullptr;
}

QString describeSqlValue(const SqlValue& value) {
  struct Describe {
    QString operator()(SqlNull) const { return QStringLiteral("NULL"); }
    QString operator()(qint64 v) const { return QString::number(v); }
    QString operator()(double v) const { return QString::number(v, 'g', 17); }
    QString operator()(const QString& v) const {
      QString quoted = v;
      quoted.replace(QLatin1Char('\''), QLatin1String("''"));
      return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    QString operator()(const QByteArray& v) const {
      return QLatin1String("x'") + QString::fromLatin1(v.toHex()) + QLatin1Char('\'');
    }
  };
  return std::visit(Describe{}, value);
}

}  // namespace pv
