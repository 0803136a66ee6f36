// The attachment files' values of the app-wide state graph. Declarations
// only; include the kinds' and types' headers where watched. The opener's
// futures finish on the UI thread, from its event loop.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

#include "app/state/state_fwd.h"

template <class T>
class QFuture;

namespace pv {

template <class T>
class StreamProvider;

class AttachmentCopyChains;
class Clock;
class DocumentAttachments;
struct TransactionAttachment;

// One for the whole run: copies into a folder run one at a time.
extern const ComputedProvider<std::shared_ptr<AttachmentCopyChains>> attachmentCopyChainsProvider;
// The "now" of the part-file sweep.
extern const ComputedProvider<std::shared_ptr<Clock>> attachmentClockProvider;
// The open document's attachment files (the default document's while no
// file is open); a new document gives a new service.
extern const ComputedProvider<std::shared_ptr<DocumentAttachments>> attachmentServiceProvider;
// Opens an attachment file given its absolute path; finishes when the
// opener has ended, and never fails.
using AttachmentOpener = std::function<QFuture<void>(const QString& absolutePath)>;
// The program that hands files to the desktop.
extern const ComputedProvider<QString> systemOpenerProvider;
// How screens open attachments: only through the checked launchUrl, which
// refuses executables, scripts and desktop entries (a received file may be
// named as one).
extern const ComputedProvider<AttachmentOpener> attachmentOpenProvider;
// The live attachment rows of one transaction, in the order they were added.
extern const Family<qint64, StreamProvider<std::vector<TransactionAttachment>>> attachmentsForTransactionProvider;

}  // namespace pv
