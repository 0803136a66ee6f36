#include "ui/foundation/lists/list_export.h"

#include <QFileDialog>
#include <QSaveFile>

#include "app/text/app_localizations.h"
#include "core/error.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

const QStringList& exportFormats() {
  static const QStringList formats{QStringLiteral("csv"), QStringLiteral("html"), QStringLiteral("txt")};
  return formats;
}

QString exportGridText(const QString& format, const ReportGrid& csvGrid, const ReportGrid& displayGrid,
                       const QString& title) {
  if (format == QLatin1String("csv")) return gridToCsv(csvGrid);
  if (format == QLatin1String("html")) return gridToHtml(displayGrid, title);
  if (format == QLatin1String("txt")) return gridToTxt(displayGrid);
  throw ArgumentValueError("format", "is not one of \"csv\", \"html\" and \"txt\"", format.toStdString());
}

SavePanel platformSavePanel(QWidget* context) {
  return [context](const QString& suggestedName, const QString& filter) -> std::optional<QString> {
    const QString path = QFileDialog::getSaveFileName(context, QString(), suggestedName, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
  };
}

std::optional<QString> saveTextFile(const QString& text, const QString& extension, const QString& suggestedName,
                                    const SavePanel& panel) {
  const QString filter = extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')');
  const std::optional<QString> path = panel(suggestedName, filter);
  if (!path.has_value()) return std::nullopt;
  QSaveFile file(*path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw Error(QStringLiteral("could not write %1: %2").arg(*path, file.errorString()).toStdString());
  }
  return path;
}

QString describeSaveResult(const QString& path) { return QStringLiteral("Saved to ") + path; }

void saveGridExport(QWidget* context, SnackBarHost& host, const QString& title, const ReportGrid& csvGrid,
                    const QString& format, const ReportGrid& displayGrid, const SavePanel& panel) {
  QString failure;
  try {
    const QString text = exportGridText(format, csvGrid, displayGrid, title);
    const std::optional<QString> path = saveTextFile(text, format, title + QLatin1Char('.') + format, panel);
    if (path.has_value()) host.show({.message = describeSaveResult(*path)});
    return;
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  // Shown directly, not once per text: a repeated failure queues another bar.
  host.show({.message = l10nOf(context)->accountsExportFailed(failure), .showCloseIcon = true, .persistent = true});
}

}  // namespace pv
