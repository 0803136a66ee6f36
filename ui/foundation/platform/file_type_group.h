// The type group a file-open panel is given: what the panel offers, by
// file-name extension and, on macOS, by uniform type identifier. Pure
// values and functions; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pv {

struct FileTypeGroup {
  QString label;
  QStringList extensions;  // without dots
  std::optional<QStringList> uniformTypeIdentifiers{};

  friend bool operator==(const FileTypeGroup&, const FileTypeGroup&) = default;
};

// The group as the panel should see it: when its type identifiers hold
// "public.data", which would let every file through, a copy with the
// extensions' leading dots removed and that identifier left out; any other
// group as it is.
[[nodiscard]] FileTypeGroup pickerTypeGroup(const FileTypeGroup& group);

// The group as a QFileDialog name filter: "Bank statements (*.qif *.QIF)".
// Each extension is offered in lower and upper case, since the desktop's
// own panel matches patterns case by case.
[[nodiscard]] QString fileDialogNameFilter(const FileTypeGroup& group);

}  // namespace pv
