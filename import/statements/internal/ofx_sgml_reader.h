// The body reader of version 1 OFX files (SGML, most elements unclosed).
#pragma once

#include <QList>
#include <QString>

#include "import/statements/ofx_parser.h"
#include "import/statements/transaction_info.h"

namespace pv::ofx {

// Reads the body from its root on, tag by tag: a value runs from its tag to
// the next "<", line breaks counting as white space, so unclosed, same-line
// closed, one-line and CR-only bodies read alike. Always at least one
// statement. Never throws.
[[nodiscard]] QList<OfxStatement> readSgmlBody(const QString& body, const StatementWarning& onWarning);

}  // namespace pv::ofx
