// Editing one register cell in place: which cells of which lines may be
// edited, the text an editor starts with, the check of a typed value, and
// the commit that turns one value into one transaction save. Also the
// words the register shows for a failed save. The rules run on the
// displayed line when an edit starts and again on the stored row when it
// is committed. The commit's future finishes on the UI thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "core/enums.h"
#include "core/error.h"
#include "core/money.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
struct RegisterRow;

// The fields edited in place, by their column names.
inline constexpr std::array<const char*, 8> inlineEditableFields = {"date",       "payee",   "category", "s",
                                                                    "withdrawal", "deposit", "num",      "comment"};
[[nodiscard]] bool isInlineEditableField(const QString& field);

// A field outside inlineEditableFields handed to the commit.
class InlineFieldNotEditable final : public ArgumentError {
 public:
  explicit InlineFieldNotEditable(const QString& field);
};

// The kinds of a line the editability rules look at.
struct InlineRowKind {
  bool deposit = false;
  bool withdrawal = false;
  bool transfer = false;
  bool split = false;
  bool imported = false;
};
[[nodiscard]] bool editableByKind(const InlineRowKind& kind, const QString& field);

// The displayed line: never a synthetic split-transfer line or a bill line.
[[nodiscard]] bool isInlineEditable(const RegisterRow& row, const QString& field);
[[nodiscard]] QString inlineInitialText(const RegisterRow& row, const QString& field, const NumberMarks& marks = {});

// The refusal words for the typed text, or none. `ambiguityPlaces` are the
// account's decimal places for the two-readings check; `decimalPlaces` for
// the decimals check (none skips it).
[[nodiscard]] std::optional<QString> inlineValidate(const QString& field, const QString& text,
                                                    std::optional<int> ambiguityPlaces,
                                                    const AppLocalizations& catalogue, const NumberMarks& marks,
                                                    std::optional<int> decimalPlaces);

struct InlineCommitted {
  friend bool operator==(InlineCommitted, InlineCommitted) = default;
};
struct InlineRefused {
  QString message;
  friend bool operator==(const InlineRefused&, const InlineRefused&) = default;
};
struct InlineNotEditable {
  friend bool operator==(InlineNotEditable, InlineNotEditable) = default;
};
struct InlineRowGone {
  friend bool operator==(InlineRowGone, InlineRowGone) = default;
};
using InlineCommitOutcome = std::variant<InlineCommitted, InlineRefused, InlineNotEditable, InlineRowGone>;

// One value of an inline edit: a picked date, a picked state or a text.
struct InlineValue {
  std::optional<QDate> date{};
  std::optional<TransactionState> state{};
  std::optional<QString> text{};
};

// Reads the stored row again, applies the rules to it and saves the one
// change; nothing changed is committed without a save. Errors of the reads
// before the save fail the future; errors of the save are refusals worded
// by registerFaultWords. InlineFieldNotEditable fails the future too.
[[nodiscard]] QFuture<InlineCommitOutcome> commitInlineEdit(AppDatabase& db, const QString& field,
                                                            const InlineValue& value,
                                                            std::shared_ptr<const AppLocalizations> catalogue,
                                                            const NumberMarks& marks, qint64 transactionId,
                                                            qint64 registerAccountId);

[[nodiscard]] QString registerFaultWords(const AppLocalizations& catalogue, const std::exception_ptr& error);

}  // namespace pv
