#include "ui/documents/commands/dialog_file_panels.h"

#include <QFileDialog>

namespace pv {

std::optional<QString> DialogFilePanels::pickFileToOpen() {
  const QString path = QFileDialog::getOpenFileName(parent_, QString(), QString(), documentTypeFilter());
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> DialogFilePanels::pickSaveLocation(const QString& suggestedName) {
  const QString path = QFileDialog::getSaveFileName(parent_, QString(), suggestedName, documentTypeFilter());
  if (path.isEmpty()) return std::nullopt;
  return path;
}

TextFileSavePanel::~TextFileSavePanel() = default;

std::optional<QString> DialogTextFileSavePanel::pickSaveLocation(const QString& suggestedName) {
  const QString path =
      QFileDialog::getSaveFileName(parent_, QString(), suggestedName, QStringLiteral("Text file (*.txt)"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace pv
