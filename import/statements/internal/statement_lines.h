// The lines of a statement text as the QIF and CSV readers see them: split
// at line feeds, each trimmed (which drops a carriage return), the empty ones
// passed over. Walks the text in place; the text must outlive the walker.
#pragma once

#include <QStringView>
#include <optional>

namespace pv {

class StatementLines {
 public:
  explicit StatementLines(QStringView text) : text_(text) {}

  // The next non-empty line, trimmed, or nothing once the text is read.
  [[nodiscard]] std::optional<QStringView> next() {
    while (position_ < text_.size()) {
      qsizetype end = text_.indexOf(u'\n', position_);
      if (end < 0) end = text_.size();
      const QStringView line = text_.sliced(position_, end - position_).trimmed();
      position_ = end + 1;
      if (!line.isEmpty()) return line;
    }
    return std::nullopt;
  }

 private:
  QStringView text_;
  qsizetype position_ = 0;  // where the next line starts
};

}  // namespace pv
