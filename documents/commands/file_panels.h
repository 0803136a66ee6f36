// The platform's open and save panels for documents, with the document type
// group "Pennyvane document" (*.pvdb). An interface, so that the commands can
// be driven by a scripted double.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace pv {

class FilePanels {
 public:
  virtual ~FilePanels();
  // The file picked, or none when the panel was cancelled.
  [[nodiscard]] virtual std::optional<QString> pickFileToOpen() = 0;
  // The location chosen, as the panel returns it, or none when cancelled.
  [[nodiscard]] virtual std::optional<QString> pickSaveLocation(const QString& suggestedName) = 0;
};

// "Pennyvane document (*.pvdb)".
[[nodiscard]] QString documentTypeFilter();

// QFileDialog's modal panels over `parent`.
class DialogFilePanels final : public FilePanels {
 public:
  explicit DialogFilePanels(QWidget* parent = nullptr) : parent_(parent) {}
  [[nodiscard]] std::optional<QString> pickFileToOpen() override;
  [[nodiscard]] std::optional<QString> pickSaveLocation(const QString& suggestedName) override;

 private:
  QWidget* parent_;
};

}  // namespace pv
