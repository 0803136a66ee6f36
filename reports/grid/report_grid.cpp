#include "reports/grid/report_grid.h"

// Every line below ends with one "\n"; no byte-order mark, no "\r".
// CSV:  line := cell ("," cell)*;  cell := '"' text-with-'"'-doubled '"'
// TXT:  line := text ("\t" text)*
// HTML: <!DOCTYPE html><html><head><meta charset="utf-8">
//       <title>T</title></head><body>
//       <h2>T</h2>
//       <table border="1" cellspacing="0" cellpadding="4">
//       <tr><th[ align="right"]>H</th>...</tr>
//       <tr><td[ align="right"]>[<b>]C[</b>]</td>...</tr>   one per row
//       <tr><td[ align="right"]><b>C</b></td>...</tr>        totals, when present
//       </table></body></html>

namespace pv {

namespace {

QString escaped(const QString& text) {
  QString out = text;
  // The ampersand first, so the entities put in after it stay as they are.
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

bool numericAt(const ReportGrid& grid, qsizetype column) {
  return column < std::ssize(grid.numeric) && grid.numeric[static_cast<std::size_t>(column)];
}

void appendCsvLine(QString& out, const QStringList& cells) {
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) out += QLatin1Char(',');
    out += QLatin1Char('"');
    const QString& cell = cells[i];
    if (cell.contains(QLatin1Char('"'))) {
      out += QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    } else {
      out += cell;
    }
    out += QLatin1Char('"');
  }
  out += QLatin1Char('\n');
}

void appendTxtLine(QString& out, const QStringList& cells) {
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) out += QLatin1Char('\t');
    out += cells[i];
  }
  out += QLatin1Char('\n');
}

void appendHtmlRow(QString& out, const ReportGrid& grid, const QStringList& cells, QLatin1String tag, bool bold) {
  out += QLatin1String("<tr>");
  for (qsizetype i = 0; i < cells.size(); ++i) {
    out += QLatin1Char('<');
    out += tag;
    if (numericAt(grid, i)) out += QLatin1String(" align=\"right\"");
    out += bold ? QLatin1String("><b>") : QLatin1String(">");
    out += escaped(cells[i]);
    if (bold) out += QLatin1String("</b>");
    out += QLatin1String("</");
    out += tag;
    out += QLatin1Char('>');
  }
  out += QLatin1String("</tr>\n");
}

template <class Append>
QString eachLine(const ReportGrid& grid, Append append) {
  QString out;
  append(out, grid.headers);
  for (const QStringList& row : grid.rows) append(out, row);
  if (grid.totals.has_value()) append(out, *grid.totals);
  return out;
}

QStringList dropped(const QStringList& cells, qsizetype k) {
  if (k >= cells.size()) return cells;
  QStringList out = cells;
  out.removeAt(k);
  return out;
}

}  // namespace

QString gridToCsv(const ReportGrid& grid) { return eachLine(grid, appendCsvLine); }

QString gridToTxt(const ReportGrid& grid) { return eachLine(grid, appendTxtLine); }

QString gridToHtml(const ReportGrid& grid, const QString& title) {
  const QString t = escaped(title);
  QString out = QLatin1String("<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n<title>") + t +
                QLatin1String("</title></head><body>\n<h2>") + t +
                QLatin1String("</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n");
  appendHtmlRow(out, grid, grid.headers, QLatin1String("th"), false);
  for (std::size_t i = 0; i < grid.rows.size(); ++i) {
    appendHtmlRow(out, grid, grid.rows[i], QLatin1String("td"), grid.subtotalRows.contains(static_cast<int>(i)));
  }
  if (grid.totals.has_value()) appendHtmlRow(out, grid, *grid.totals, QLatin1String("td"), true);
  return out + QLatin1String("</table></body></html>\n");
}

ReportGrid withoutColumn(const ReportGrid& grid) {
  const qsizetype k = grid.headers.indexOf(QStringLiteral("Number"));
  if (k < 0) return grid;
  ReportGrid out{.headers = dropped(grid.headers, k), .numeric = grid.numeric, .rows = {},
                 .totals = std::nullopt, .subtotalRows = grid.subtotalRows};
  if (k < std::ssize(out.numeric)) out.numeric.erase(out.numeric.begin() + k);
  out.rows.reserve(grid.rows.size());
  for (const QStringList& row : grid.rows) out.rows.push_back(dropped(row, k));
  if (grid.totals.has_value()) out.totals = dropped(*grid.totals, k);
  return out;
}

}  // namespace pv
