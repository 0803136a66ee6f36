#include "ui/import/import_services.h"

#include <QFile>
#include <QFileDialog>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/outside_errors.h"
#include "ui/foundation/platform/file_type_group.h"

namespace pv {

const ComputedProvider<ImportFilePicker> importFilePickerProvider(
    QStringLiteral("importFilePickerProvider"), [](Ref&) -> ImportFilePicker {
      return [](QWidget* context, const FileTypeGroup& group) -> std::optional<QString> {
        // Linux has no type identifiers: the panel filters by extension.
        const QString path =
            QFileDialog::getOpenFileName(context, QStringLiteral("Choose file"), QString(), fileDialogNameFilter(group));
        if (path.isEmpty()) return std::nullopt;
        return path;
      };
    });

const ComputedProvider<std::shared_ptr<Clock>> importClockProvider(
    QStringLiteral("importClockProvider"),
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

QByteArray readPickedFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemException(file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw FileSystemException(file.errorString().toStdString());
  return bytes;
}

}  // namespace pv
