#include "database/engine/client_defaults.h"

#include "core/uid.h"

namespace pv {

ClientDefaults::~ClientDefaults() = default;

QDateTime SystemClientDefaults::now() const { return QDateTime::currentDateTime(); }

QString SystemClientDefaults::newUid() const { return pv::newUid(); }

}  // namespace pv
