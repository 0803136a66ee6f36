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

// Appends `text` with "&", "<" and ">" replaced by their entities. One pass
// straight into `out`: the entities are never looked at again, so the
// ampersands they bring stay as they are.
void appendEscaped(QString& out, QStringView text) {
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    QStringView entity;
    if (c == QLatin1Char('&')) {
      entity = u"&amp;";
    } else if (c == QLatin1Char('<')) {
      entity = u"&lt;";
    } else if (c == QLatin1Char('>')) {
      entity = u"&gt;";
    } else {
      continue;
    }
    out += text.mid(from, i - from);
    out += entity;
    from = i + 1;
  }
  out += text.mid(from);
}

bool numericAt(const ReportGrid& grid, qsizetype column) {
  return column < std::ssize(grid.numeric) && grid.numeric[static_cast<std::size_t>(column)];
}

void appendCsvLine(QString& out, const QStringList& cells) {
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) out += QLatin1Char(',');
    out += QLatin1Char('"');
    const QStringView cell = cells[i];
    qsizetype from = 0;
    for (qsizetype quote = cell.indexOf(QLatin1Char('"')); quote >= 0;
         quote = cell.indexOf(QLatin1Char('"'), from)) {
      out += cell.mid(from, quote + 1 - from);
      out += QLatin1Char('"');
      from = quote + 1;
    }
    out += cell.mid(from);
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

// Markup goes in as UTF-16 literals: appending Latin-1 converts every time.
void appendHtmlRow(QString& out, const ReportGrid& grid, const QStringList& cells, QStringView tag, bool bold) {
  out += u"<tr>";
  for (qsizetype i = 0; i < cells.size(); ++i) {
    out += u'<';
    out += tag;
    if (numericAt(grid, i)) out += u" align=\"right\"";
    out += bold ? QStringView(u"><b>") : QStringView(u">");
    appendEscaped(out, cells[i]);
    if (bold) out += u"</b>";
    out += u"</";
    out += tag;
    out += u'>';
  }
  out += u"</tr>\n";
}

// The exact length of each text, so that a text of many megabytes is
// allocated once rather than grown and copied step by step.
qsizetype extraFor(QStringView cell, QLatin1Char c, qsizetype each) { return cell.count(c) * each; }

qsizetype csvLength(QStringView cell) { return cell.size() + 3 + extraFor(cell, QLatin1Char('"'), 1); }
qsizetype txtLength(QStringView cell) { return cell.size() + 1; }

qsizetype escapedLength(QStringView text) {
  return text.size() + extraFor(text, QLatin1Char('&'), 4) + extraFor(text, QLatin1Char('<'), 3) +
         extraFor(text, QLatin1Char('>'), 3);
}

template <class Length>
qsizetype lengthOf(const ReportGrid& grid, Length length) {
  qsizetype size = 0;
  const auto add = [&](const QStringList& cells) {
    size += cells.isEmpty() ? 1 : 0;
    for (const QString& cell : cells) size += length(cell);
  };
  add(grid.headers);
  for (const QStringList& row : grid.rows) add(row);
  if (grid.totals.has_value()) add(*grid.totals);
  return size;
}

qsizetype htmlLength(const ReportGrid& grid) {
  qsizetype size = 0;
  const auto add = [&](const QStringList& cells, bool bold) {
    size += 10;  // <tr></tr>\n
    for (qsizetype i = 0; i < cells.size(); ++i) {
      // <td>, </td>, then ` align="right"` and <b></b> where they apply.
      size += escapedLength(cells[i]) + 9 + (numericAt(grid, i) ? 14 : 0) + (bold ? 7 : 0);
    }
  };
  add(grid.headers, false);
  for (std::size_t i = 0; i < grid.rows.size(); ++i) add(grid.rows[i], grid.subtotalRows.contains(static_cast<int>(i)));
  if (grid.totals.has_value()) add(*grid.totals, true);
  return size;
}

template <class Length, class Append>
QString eachLine(const ReportGrid& grid, Length length, Append append) {
  QString out;
  out.reserve(lengthOf(grid, length));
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

QString gridToCsv(const ReportGrid& grid) { return eachLine(grid, csvLength, appendCsvLine); }

QString gridToTxt(const ReportGrid& grid) { return eachLine(grid, txtLength, appendTxtLine); }

QString gridToHtml(const ReportGrid& grid, const QString& title) {
  QString out;
  out.reserve(htmlLength(grid) + 2 * escapedLength(title) + 200);
  out += u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n<title>";
  appendEscaped(out, title);
  out += u"</title></head><body>\n<h2>";
  appendEscaped(out, title);
  out += u"</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
  appendHtmlRow(out, grid, grid.headers, u"th", false);
  for (std::size_t i = 0; i < grid.rows.size(); ++i) {
    appendHtmlRow(out, grid, grid.rows[i], u"td", grid.subtotalRows.contains(static_cast<int>(i)));
  }
  if (grid.totals.has_value()) appendHtmlRow(out, grid, *grid.totals, u"td", true);
  out += u"</table></body></html>\n";
  return out;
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
