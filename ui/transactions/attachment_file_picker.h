// The open-file panel through which a file is chosen to attach. A value of
// the state graph, so that tests give a scripted choice instead of the
// platform's panel. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

// The chosen file's full path, or none when the panel was dismissed.
using AttachmentFilePicker = std::function<std::optional<QString>(QWidget* context)>;
extern const ComputedProvider<AttachmentFilePicker> attachmentFilePickerProvider;

// "Images & PDFs (*.jpg *.jpeg *.png *.gif *.webp *.pdf)", then "All files (*)".
[[nodiscard]] QString attachmentFileFilter();

}  // namespace pv
