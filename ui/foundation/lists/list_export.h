// Export of a list screen's grid: the file's text for a format,
// the save panel and the write, and the words shown afterwards. UI thread,
// apart from the pure text functions.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace pv {

class SnackBarHost;
struct ReportGrid;

// "csv", "html" and "txt", in menu order.
[[nodiscard]] const QStringList& exportFormats();

// The file's text: the CSV grid's plain values for "csv", the displayed
// grid as a page titled `title` for "html" or as tab-separated lines for
// "txt". Throws ArgumentValueError naming "format" for any other key.
[[nodiscard]] QString exportGridText(const QString& format, const ReportGrid& csvGrid, const ReportGrid& displayGrid,
                                     const QString& title);

// Asks where to save: the suggested file name and one type filter ("CSV
// (*.csv)"); the chosen path, or none when cancelled. May throw.
using SavePanel = std::function<std::optional<QString>(const QString& suggestedName, const QString& filter)>;
// The platform's save dialog over `context`.
[[nodiscard]] SavePanel platformSavePanel(QWidget* context);

// Asks `panel` for a path with `suggestedName` and writes the text there as
// UTF-8, replacing the file whole or not at all. The path, or none when
// cancelled; throws Error naming the path when the write fails.
std::optional<QString> saveTextFile(const QString& text, const QString& extension, const QString& suggestedName,
                                    const SavePanel& panel);
// "Saved to " and the path.
[[nodiscard]] QString describeSaveResult(const QString& path);

// Builds the text, asks for a place named `title` "." `format` and writes
// it; shows "Saved to …" after a save, nothing after a cancel, and a failure
// bar "Export failed: …" for any failure, without writing anything when the
// text could not be built. Never throws.
void saveGridExport(QWidget* context, SnackBarHost& host, const QString& title, const ReportGrid& csvGrid,
                    const QString& format, const ReportGrid& displayGrid, const SavePanel& panel);

}  // namespace pv
