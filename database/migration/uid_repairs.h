// Repairs that rewrite rows in place: fresh uids for rows whose uid is not
// opaque (the cloud store refuses them), with every reference by uid
// following, and the write half of the post-import correction of split signs.
// Both write inside one transaction on the document's worker; the futures
// carry their failures.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>

#include <vector>

#include "core/decimal.h"
#include "core/error.h"

namespace pv {

class AppDatabase;

// A uid that is not 32 lowercase hexadecimal characters, as SQL over a `uid`
// column: "uid IS NOT NULL AND (length(uid) != 32 OR uid GLOB
// '*[^0-9a-f]*')", through the connection's own function, since the pattern
// match dominated every open of a large document. Upper-case hexadecimal
// letters make a uid non-opaque.
inline constexpr char kNonOpaqueUidCondition[] = "uid IS NOT NULL AND NOT pv_opaque_uid(uid)";

// True as soon as one table of the schema with a `uid` column holds a row
// with a non-opaque uid.
[[nodiscard]] QFuture<bool> hasNonOpaqueUids(AppDatabase& db);

// Gives every row with a non-opaque uid a fresh uid, with its table's edit
// stamp where the table has `updated_at`; transactions naming a re-uided
// attachment as their capture, schedule children naming re-uided
// categories, accounts or tags, and bank-feed links naming a re-uided
// account (stamped), follow. Queued changes that still name
// non-opaque uids are dropped. The number of rows re-uided. A document that
// has pulled is never re-keyed (the server's copies are keyed by the old
// uids): it only logs and gives 0.
[[nodiscard]] QFuture<qint64> repairNonOpaqueUids(AppDatabase& db);

// One split amount to rewrite, decided by the post-import sign correction.
struct SplitLineFix {
  qint64 splitId = 0;
  Decimal amountAsRead;     // the amount as it was read from the row
  Decimal correctedAmount;  // the same magnitude
};

// Thrown, with nothing written, when a fix would do more than flip the sign
// of a category line that still holds the amount it was read with.
class SplitSignCorrectionRefused final : public Error {
 public:
  SplitSignCorrectionRefused();
};

// Writes the fixes in one transaction and re-stamps their transactions, so
// the corrected lines travel with them. Any refused fix fails the future with
// SplitSignCorrectionRefused and nothing of the list is written. An empty
// list opens no transaction.
[[nodiscard]] QFuture<void> applySplitSignCorrection(AppDatabase& db, std::vector<SplitLineFix> fixes);

}  // namespace pv
