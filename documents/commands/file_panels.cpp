#include "documents/commands/file_panels.h"

namespace pv {

FilePanels::~FilePanels() = default;

QString documentTypeFilter() { return QStringLiteral("Pennyvane document (*.pvdb)"); }

}  // namespace pv
