// Choosing a statement reader and presetting its options: the format from
// the file's name, and the date order and decimal mark guessed from sample
// values. Pure functions; safe on any thread.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

#include "import/statements/transaction_info.h"

namespace pv {

// Gives the next sample text, or nothing once they are exhausted. The
// detectors pull only until one sample decides, so a source may read its
// file lazily.
using StatementSamples = std::function<std::optional<QString>()>;

// By the extension alone (the whole name when it has no "."), in any case:
// qif; ofx, qfx and ofc; csv; anything else is unknown.
[[nodiscard]] BankFeedFormat detectBankFeedFormat(QStringView fileName);

// At the first date with one of its first two parts above 12 (and the other
// not): dayMonthYear when it is the first, monthDayYear when the second (a
// four-character first part is a year and proves nothing); otherwise
// nothing, and the caller keeps its default.
[[nodiscard]] std::optional<QifDateFormat> detectDateFormat(const StatementSamples& samples);

// By the first amount that ends in a mark and exactly two digits: comma for
// ",dd", period for ".dd"; nothing when none does.
[[nodiscard]] std::optional<QifDecimalSeparator> detectDecimalSeparator(const StatementSamples& samples);

}  // namespace pv
