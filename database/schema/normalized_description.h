// The description key of category learning: a payee text reduced so that
// texts differing only in case, punctuation or spacing share one rule. Every
// writer and reader of description rules goes through it. Pure.
#pragma once

#include <QString>

namespace pv {

// Lower-cased, each run of characters other than ASCII a-z and 0-9 replaced
// by one space, trimmed. Letters outside a-z become spaces too. An empty
// result is never stored or looked up.
[[nodiscard]] QString normalizeDescription(const QString& text);

}  // namespace pv
