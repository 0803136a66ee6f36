#include "ui/register/grid/register_cells.h"

#include <QStringList>

#include "app/preferences/date_format_preference.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "database/access/register/register_rows.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

QString formatRowMoney(const Decimal& amount, const std::optional<MoneyStyle>& style) {
  if (amount.isZero() || !style.has_value()) return {};
  return style->format(amount);
}

QString withdrawalCell(const RegisterRow& row, const std::optional<MoneyStyle>& style) {
  if (row.billNotWorkedOut) return QStringLiteral("\u2014");
  return formatRowMoney(row.withdrawal, style);
}

QString encodeTagInfo(const std::vector<RegisterTag>& tags) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(tags.size()));
  for (const RegisterTag& tag : tags) {
    QString name = tag.name;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << QStringLiteral("%1\t%2\t%3").arg(tag.id).arg(tag.color).arg(name);
  }
  return lines.join(QLatin1Char('\n'));
}

std::vector<RegisterTag> decodeTagInfo(const QString& text) {
  std::vector<RegisterTag> tags;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() < 3) continue;
    bool idOk = false;
    bool colourOk = false;
    const qint64 id = fields[0].toLongLong(&idOk);
    const quint32 colour = fields[1].toUInt(&colourOk);
    if (!idOk || !colourOk) continue;
    fields.remove(0, 2);
    tags.push_back(RegisterTag{id, fields.join(QLatin1Char('\t')), colour});
  }
  return tags;
}

QString registerCellText(const RegisterRow& row, RegisterField field, const RegisterCellFormat& format) {
  switch (field) {
    case RegisterField::sel: return {};
    case RegisterField::id: return QString::number(row.id);
    case RegisterField::splitInfo: return row.splitTooltip.value_or(QString());
    case RegisterField::num: return row.number;
    case RegisterField::date: return format.dates->shortDate(row.date);
    case RegisterField::payee: return row.payee;
    case RegisterField::category: return row.category;
    case RegisterField::s: return QString::fromLatin1(shortMark(row.state));
    case RegisterField::withdrawal: return withdrawalCell(row, *format.money);
    case RegisterField::deposit: return formatRowMoney(row.deposit, *format.money);
    case RegisterField::balance: return row.balance.toString();
    case RegisterField::comment: return row.comment;
    case RegisterField::tags: return row.tagsText;
    case RegisterField::clip: return row.hasAttachment ? QStringLiteral("1") : QString();
    case RegisterField::tagColor: {
      const std::optional<quint32> colour = tagColorOf(row);
      return colour ? QString::number(*colour) : QString();
    }
    case RegisterField::tagInfo: return encodeTagInfo(row.tags);
  }
  return {};
}

std::optional<qint64> gridRowId(const QString& idCell) {
  bool ok = false;
  const qint64 id = idCell.toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool rowContentEquals(const RegisterRow& a, const RegisterRow& b) {
  return a.id == b.id && a.number == b.number && a.date == b.date && a.payee == b.payee &&
         a.category == b.category && a.state == b.state && a.withdrawal == b.withdrawal &&
         a.billNotWorkedOut == b.billNotWorkedOut && a.deposit == b.deposit && a.balance == b.balance &&
         a.comment == b.comment && a.tagsText == b.tagsText && a.tags == b.tags &&
         a.hasAttachment == b.hasAttachment && a.splitTooltip == b.splitTooltip;
}

}  // namespace pv
