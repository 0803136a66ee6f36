#include "ledger/editing/tag_editor.h"

#include <exception>
#include <utility>

#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/lists/tags.h"
#include "database/database.h"
#include "database/schema/tag_color.h"
#include "database/edit_write.h"

namespace pv {

TagEditor::TagEditor(std::optional<Tag> stored) : stored_(std::move(stored)) {
  fields_.color = stored_.has_value() ? tagDisplayColor(stored_->color) : kNewTagEditorColor;
  if (stored_.has_value()) fields_.name = stored_->name;
}

std::optional<QString> TagEditor::validate() const {
  return Validate::text(fields_.name, QStringLiteral("name"), QStringLiteral("Tag name"))
      .messageFor(QStringLiteral("name"));
}

QFuture<TagSaveResult> TagEditor::save(AppDatabase& database) const {
  if (std::optional<QString> words = validate()) {
    return QtFuture::makeReadyFuture<TagSaveResult>(TagSaveRefused{std::move(*words)});
  }
  AppDatabase* const db = &database;
  const std::optional<qint64> tagId = stored_.has_value() ? std::optional<qint64>(stored_->id) : std::nullopt;
  return writeOrRefuse<TagSaveResult>(
      database,
      [db, tagId, name = fields_.name.trimmed(), color = fields_.color](TransactionContext& tx) -> TagSaveResult {
        if (!tagId.has_value()) return TagSaved{addTag(*db, tx, name, color)};
        updateTag(*db, tx, *tagId, color, name);
        return TagSaved{*tagId};
      },
      [](const std::exception_ptr& failure) -> TagSaveResult {
        return TagSaveRefused{classifyFault(failure).message()};
      });
}

}  // namespace pv
