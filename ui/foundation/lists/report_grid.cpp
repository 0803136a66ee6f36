#include "ui/foundation/lists/report_grid.h"

// CSV:  line := cell ("," cell)* "\n";  cell := '"' text-with-"-doubled '"'
// TXT:  line := text ("\t" text)* "\n"
// HTML: <!DOCTYPE html><html><head><meta charset="utf-8"><title>T</title>
//       </head><body><h2>T</h2><table border="1" cellspacing="0"
//       cellpadding="4"><tr><th>…</th></tr><tr><td>…</td></tr>…</table>
//       </body></html>

namespace pv {

namespace {

template <class Line>
QString eachLine(const ReportGrid& grid, Line line) {
  QString out;
  out += line(grid.headings);
  for (const QStringList& row : grid.rows) out += line(row);
  if (grid.totals.has_value()) out += line(*grid.totals);
  return out;
}

QString escaped(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

bool rightAt(const ReportGrid& grid, qsizetype column) {
  return column < std::ssize(grid.rightAligned) && grid.rightAligned[static_cast<std::size_t>(column)];
}

QString htmlRow(const ReportGrid& grid, const QStringList& cells, const char* tag, bool bold) {
  QString out = QStringLiteral("<tr>");
  for (qsizetype i = 0; i < cells.size(); ++i) {
    out += QLatin1Char('<') + QLatin1String(tag);
    if (rightAt(grid, i)) out += QStringLiteral(" align=\"right\"");
    out += QLatin1Char('>');
    out += bold ? QStringLiteral("<b>") + escaped(cells[i]) + QStringLiteral("</b>") : escaped(cells[i]);
    out += QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>');
  }
  return out + QStringLiteral("</tr>\n");
}

}  // namespace

QString gridToCsv(const ReportGrid& grid) {
  return eachLine(grid, [](const QStringList& cells) {
    QStringList quoted;
    for (QString cell : cells) quoted.append(QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
  });
}

QString gridToTxt(const ReportGrid& grid) {
  return eachLine(grid, [](const QStringList& cells) { return cells.join(QLatin1Char('\t')) + QLatin1Char('\n'); });
}

QString gridToHtml(const ReportGrid& grid, const QString& title) {
  const QString t = escaped(title);
  QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + t +
                QStringLiteral("</title></head>\n<body><h2>") + t +
                QStringLiteral("</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n");
  out += htmlRow(grid, grid.headings, "th", false);
  for (std::size_t i = 0; i < grid.rows.size(); ++i) {
    out += htmlRow(grid, grid.rows[i], "td", grid.boldRows.contains(static_cast<int>(i)));
  }
  if (grid.totals.has_value()) out += htmlRow(grid, *grid.totals, "td", true);
  return out + QStringLiteral("</table>\n</body></html>\n");
}

}  // namespace pv
