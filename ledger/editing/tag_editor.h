// The tag form without its widgets: the name and colour as values, the
// name's check in the form's words, and the save that adds or changes the
// tag in one transaction and answers with one result. Lives on one thread
// (the form's); the save's future says where it finishes.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

#include "database/tables/tags_table.h"

namespace pv {

class AppDatabase;

struct TagFields {
  QString name{};  // as typed
  quint32 color = 0;  // 0xAARRGGBB
};

struct TagSaved {
  qint64 id = 0;
};
// Nothing was written; the words say why.
struct TagSaveRefused {
  QString words;
};
using TagSaveResult = std::variant<TagSaved, TagSaveRefused>;

class TagEditor {
 public:
  // A new tag, in the palette's first colour, when `stored` is none.
  explicit TagEditor(std::optional<Tag> stored);

  [[nodiscard]] const std::optional<Tag>& stored() const noexcept { return stored_; }
  [[nodiscard]] bool editing() const noexcept { return stored_.has_value(); }
  [[nodiscard]] TagFields& fields() noexcept { return fields_; }
  [[nodiscard]] const TagFields& fields() const noexcept { return fields_; }

  // The name's check in the words the form shows; none when it passes.
  [[nodiscard]] std::optional<QString> validate() const;
  // Checks, then adds the trimmed name or changes the stored tag in one
  // transaction of `db`. Finishes at once when the name is refused, else on
  // the worker; fails only when the document cannot be reached.
  [[nodiscard]] QFuture<TagSaveResult> save(AppDatabase& db) const;

 private:
  std::optional<Tag> stored_;
  TagFields fields_;
};

}  // namespace pv
