// Whether an inline number edit must ask the duplicate check-number
// question: the transaction is live, the document's warning is on, and the
// typed number is all digits, differs from the stored one and is used by
// another live transaction of the account. The future finishes on the UI
// thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace pv {

class AppDatabase;

// The trimmed number to ask about, or none when it may be saved unasked.
// A failed read fails the future.
[[nodiscard]] QFuture<std::optional<QString>> duplicateNumberToAsk(AppDatabase& db, qint64 transactionId,
                                                                    const QString& typedNumber);

}  // namespace pv
