// The body reader of version 2 OFX files (XML).
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "import/statements/ofx_parser.h"
#include "import/statements/transaction_info.h"

namespace pv::ofx {

// Reads the body from its root on. Element names match exactly, case
// included, by their qualified names (no namespace processing); no external
// entity is read. `before` is the file's text ahead of the body, so that a
// fault is placed by the file's own line and column. Throws
// OfxFormatException for a body that is not well-formed.
[[nodiscard]] QList<OfxStatement> readXmlBody(const QString& body, QStringView before,
                                              const StatementWarning& onWarning);

}  // namespace pv::ofx
