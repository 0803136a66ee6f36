// A document's synchronised tables as text that two devices can compare:
// one line per live row with a uid, tables in the push order, rows by uid,
// columns by name. Local row ids never appear: a reference reads as the
// parent's uid (a currency as its code), and a transaction's split lines
// and tag links follow it, sorted, as their content. Worker-side reads in
// one transaction of the document.
#pragma once

#include <QFuture>

#include <string>

namespace pv {

class AppDatabase;

[[nodiscard]] QFuture<std::string> canonicalDump(AppDatabase& db);

}  // namespace pv
