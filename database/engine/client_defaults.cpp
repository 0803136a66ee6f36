#include "database/engine/client_defaults.h"

#include "core/uid.h"
#include "database/schema/converters.h"

namespace pv {

ClientDefaults::~ClientDefaults() = default;

qint64 ClientDefaults::nowStoredSeconds() const { return storedSecondsOfMoment(now()); }

QDateTime SystemClientDefaults::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClientDefaults::nowStoredSeconds() const { return QDateTime::currentMSecsSinceEpoch() / 1000; }

QString SystemClientDefaults::newUid() const { return pv::newUid(); }

}  // namespace pv
