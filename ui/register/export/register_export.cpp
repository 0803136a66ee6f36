// QIF as the register writes it:
//
//   file   := "!Type:Bank" LF record*
//   record := "D" month "/" day "/" year LF      (no leading zeros)
//             "T" signed-amount LF               ("." decimal, no grouping)
//             ["C" ("C" | "R" | "I") LF]         (nothing for uncleared)
//             ["N" number LF]
//             ["P" payee LF]
//             ["L" category LF | "L[" account "]" LF]
//             ["M" comment LF]
//             "^" LF
//
// A field never holds CR or LF: each is written as a blank.
#include "ui/register/export/register_export.h"

#include <QChar>

#include <utility>

namespace pv {

namespace {

const QString kSplit = QStringLiteral("Split");

QString withoutBreaks(QString text) {
  for (QChar& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  return text;
}

QString withoutBreaksOrTabs(QString text) {
  for (QChar& c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  }
  return text;
}

std::optional<QString> nameOf(const IdNames& names, const std::optional<qint64>& id) {
  if (!id) return std::nullopt;
  const auto found = names.find(*id);
  if (found == names.end() || found->second.isEmpty()) return std::nullopt;
  return found->second;
}

QString amountText(const Decimal& amount, const RegisterGridForm& form) {
  if (!form.marks) return amount.toFixed(form.decimalPlaces);
  return formatAmount(amount, form.decimalPlaces, *form.marks, QString());
}

ReportGrid cleanCells(ReportGrid grid) {
  for (QString& header : grid.headers) header = withoutBreaksOrTabs(header);
  for (QStringList& row : grid.rows) {
    for (QString& cell : row) cell = withoutBreaksOrTabs(cell);
  }
  return grid;
}

RegisterGridForm shortForm(const LoftdeskDateFormat& dates, int decimalPlaces, const NumberMarks& marks) {
  return {.decimalPlaces = decimalPlaces,
          .day = [dates](const QDate& day) { return dates.shortDate(day); },
          .marks = marks};
}

}  // namespace

QString exportPayee(const RegisterRow& row, const IdNames& accountNames) {
  if (!row.isTransfer) return row.payee;
  std::optional<QString> name = row.otherAccountName;
  if (!name || name->isEmpty()) name = nameOf(accountNames, row.otherAccountId);
  if (!name) return row.payee;
  return ((row.incoming ? QStringLiteral("Transfer from ") : QStringLiteral("Transfer to ")) + *name).trimmed();
}

QString registerStatusLetter(TransactionState state) {
  switch (state) {
    case TransactionState::uncleared: return {};
    case TransactionState::cleared: return QStringLiteral("C");
    case TransactionState::reconciled: return QStringLiteral("R");
    case TransactionState::imported: return QStringLiteral("I");
  }
  return {};
}

ReportGrid registerGrid(const std::vector<RegisterRow>& rows, const RegisterGridForm& form) {
  ReportGrid grid;
  grid.headers = {QStringLiteral("Number"),     QStringLiteral("Date"),    QStringLiteral("Payee"),
                  QStringLiteral("Category"),   QStringLiteral("Status"),  QStringLiteral("Withdrawal"),
                  QStringLiteral("Deposit"),    QStringLiteral("Balance"), QStringLiteral("Comment")};
  grid.numeric = {false, false, false, false, false, true, true, true, false};
  grid.rows.reserve(rows.size());
  for (const RegisterRow& row : rows) {
    grid.rows.push_back({row.number, form.day ? form.day(row.date) : LoftdeskDateFormat::iso(row.date),
                         exportPayee(row), row.splitTooltip ? kSplit : row.category,
                         registerStatusLetter(row.state),
                         row.withdrawal.isZero() ? QString() : amountText(row.withdrawal, form),
                         row.deposit.isZero() ? QString() : amountText(row.deposit, form),
                         amountText(row.balance, form), row.comment});
  }
  return grid;
}

QString registerToCsv(const std::vector<RegisterRow>& rows, int decimalPlaces) {
  return gridToCsv(registerGrid(rows, {.decimalPlaces = decimalPlaces,
                                       .day = [](const QDate& day) { return LoftdeskDateFormat::iso(day); }}));
}

QString registerToTxt(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates, int decimalPlaces,
                      const NumberMarks& marks) {
  return gridToTxt(cleanCells(registerGrid(rows, shortForm(dates, decimalPlaces, marks))));
}

QString registerToHtml(const std::vector<RegisterRow>& rows, const QString& accountName,
                       const LoftdeskDateFormat& dates, int decimalPlaces, const NumberMarks& marks) {
  return gridToHtml(registerGrid(rows, shortForm(dates, decimalPlaces, marks)),
                    QStringLiteral("Register — ") + accountName);
}

QString registerToQif(const std::vector<RegisterRow>& rows, const IdNames& accountNames, int decimalPlaces) {
  QString out = QStringLiteral("!Type:Bank\n");
  const auto line = [&out](QChar tag, const QString& text) {
    out += tag;
    out += withoutBreaks(text);
    out += u'\n';
  };
  for (const RegisterRow& row : rows) {
    line(u'D', QStringLiteral("%1/%2/%3").arg(row.date.month()).arg(row.date.day()).arg(row.date.year()));
    line(u'T', row.net().toFixed(decimalPlaces));
    if (const QString status = registerStatusLetter(row.state); !status.isEmpty()) line(u'C', status);
    if (!row.number.isEmpty()) line(u'N', row.number);
    if (const QString payee = exportPayee(row, accountNames); !payee.isEmpty()) line(u'P', payee);
    if (row.isTransfer && row.otherAccountId) {
      if (const std::optional<QString> account = nameOf(accountNames, row.otherAccountId)) {
        line(u'L', QStringLiteral("[") + *account + QStringLiteral("]"));
      }
    } else if (!row.category.isEmpty() && !row.splitTooltip) {
      line(u'L', row.category);
    }
    if (!row.comment.isEmpty()) line(u'M', row.comment);
    out += QStringLiteral("^\n");
  }
  return out;
}

ReportGrid registerPrintGrid(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates,
                             int decimalPlaces, const NumberMarks& marks) {
  return registerGrid(rows, shortForm(dates, decimalPlaces, marks));
}

QString registerToClipboardText(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates,
                                int decimalPlaces, const NumberMarks& marks) {
  const ReportGrid grid = cleanCells(registerGrid(rows, shortForm(dates, decimalPlaces, marks)));
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(grid.rows.size()));
  for (const QStringList& row : grid.rows) lines.push_back(row.join(u'\t'));
  return lines.join(u'\n');
}

QString registerPrintTitle(const QString& accountName) { return QStringLiteral("Register - ") + accountName; }

QString registerExportFileName(const QString& accountName, const QString& format) {
  QString stem = accountName.trimmed();
  for (QChar& c : stem) {
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
  }
  qsizetype dots = 0;
  while (dots < stem.size() && stem[dots] == u'.') ++dots;
  stem.remove(0, dots);
  if (stem.trimmed().isEmpty()) stem = QStringLiteral("Register");
  return stem + QLatin1Char('.') + format;
}

}  // namespace pv
