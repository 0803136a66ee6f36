// The open and save panels the document commands ask for a path, with the
// document type group "Pennyvane document" (*.pvdb). An interface: the
// screens give the platform's panels (ui/documents/commands), tests a
// scripted double.
#pragma once

#include <QString>

#include <optional>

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

}  // namespace pv
