// The launch restore: reopens the document that was active when the
// application last ran, unless the host handed over a file, a document was
// opened meanwhile, or the last restore never finished. UI thread only; its
// future finishes on the application's thread.
#pragma once

#include <QFuture>

namespace pv {

class StateContainer;

// Waits for the channel future (its failure ignored) before it judges, so
// that a file the host held back wins. On every path it completes
// launchDocumentSettled and, unless the open went on in the unlock dialog or
// the open-anyway offer, lowers the launch document cover. The future fails
// only when the restore itself failed.
QFuture<void> restoreLastActiveDocument(StateContainer& container, QFuture<void> channel);

}  // namespace pv
