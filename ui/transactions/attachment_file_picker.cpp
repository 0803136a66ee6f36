#include "app/state/state_container.h"
#include "ui/transactions/attachment_file_picker.h"

#include <QFileDialog>

namespace pv {

QString attachmentFileFilter() {
  return QStringLiteral("Images & PDFs (*.jpg *.jpeg *.png *.gif *.webp *.pdf);;All files (*)");
}

const ComputedProvider<AttachmentFilePicker> attachmentFilePickerProvider(
    QStringLiteral("attachmentFilePickerProvider"), [](Ref&) -> AttachmentFilePicker {
      return [](QWidget* context) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Attach file"), QString(),
                                                          attachmentFileFilter());
        if (path.isEmpty()) return std::nullopt;
        return path;
      };
    });

}  // namespace pv
