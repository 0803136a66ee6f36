// What the import screens reach outside themselves: the file-open panel and
// the clock of their debounces. State values, so that tests give a scripted
// choice and a fake clock. UI thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

class Clock;
struct FileTypeGroup;

// The chosen file's full path, or none when the panel was dismissed; throws
// when the panel could not be shown. `group` has been through
// pickerTypeGroup.
using ImportFilePicker = std::function<std::optional<QString>(QWidget* context, const FileTypeGroup& group)>;
extern const ComputedProvider<ImportFilePicker> importFilePickerProvider;

// All of the file at `path`. Throws FileSystemException when it cannot be
// read.
[[nodiscard]] QByteArray readPickedFile(const QString& path);

// The system clock.
extern const ComputedProvider<std::shared_ptr<Clock>> importClockProvider;

}  // namespace pv
