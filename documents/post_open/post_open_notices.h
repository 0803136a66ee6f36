// The two notices the menu bar shows for the open document, judged afresh
// for every session once the launch has settled: a document last written by
// a newer schema, and another file on this computer bound to the same cloud
// document. Declarations only; include future_value.h where watched. Their
// futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class AppDatabase;

struct DowngradeNotice {
  std::shared_ptr<AppDatabase> db;
  QString text;
  qint64 version = 0;  // the newer schema version that last wrote the document
  friend bool operator==(const DowngradeNotice&, const DowngradeNotice&) = default;
};

struct SameDeviceDuplicate {
  std::shared_ptr<AppDatabase> db;
  QString documentUid;
  QString otherPath;
  friend bool operator==(const SameDeviceDuplicate&, const SameDeviceDuplicate&) = default;
};

// None when the session is closed, changed while the launch settled, was not
// written by a newer schema, was announced for that version already, or on
// any failure (which is printed).
extern const FutureProvider<std::optional<DowngradeNotice>> downgradeNoticeProvider;
// The first recent-documents entry, in list order, of another file bound to
// the open document's cloud document; none otherwise or on any failure.
extern const FutureProvider<std::optional<SameDeviceDuplicate>> sameDeviceDuplicateProvider;

// Records on the notice's database that its version was announced and
// clears the pending notice. Never fails; a failure is printed and the
// notice may show again at the next open.
QFuture<void> markDowngradeNoticeShown(const DowngradeNotice& notice);

}  // namespace pv
