// The platform's open and save panels for documents: QFileDialog's modal
// panels over a parent window.
#pragma once

#include "documents/commands/file_panels.h"

class QWidget;

namespace pv {

class DialogFilePanels final : public FilePanels {
 public:
  explicit DialogFilePanels(QWidget* parent = nullptr) : parent_(parent) {}
  [[nodiscard]] std::optional<QString> pickFileToOpen() override;
  [[nodiscard]] std::optional<QString> pickSaveLocation(const QString& suggestedName) override;

 private:
  QWidget* parent_;
};

}  // namespace pv
