// The platform's open and save panels for documents, and its save panel for
// plain text files: QFileDialog's modal panels over a parent window.
#pragma once

#include <QString>

#include <optional>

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

// Where a text file goes. An interface: screens give the platform's panel,
// tests a scripted double.
class TextFileSavePanel {
 public:
  virtual ~TextFileSavePanel();
  // The location chosen, or none when cancelled.
  [[nodiscard]] virtual std::optional<QString> pickSaveLocation(const QString& suggestedName) = 0;
};

// With the type group "Text file" (*.txt).
class DialogTextFileSavePanel final : public TextFileSavePanel {
 public:
  explicit DialogTextFileSavePanel(QWidget* parent = nullptr) : parent_(parent) {}
  [[nodiscard]] std::optional<QString> pickSaveLocation(const QString& suggestedName) override;

 private:
  QWidget* parent_;
};

}  // namespace pv
