// The attachment files' values of the app-wide state graph. Declarations
// only; include the kinds' and types' headers where watched.
#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

#include "ui/foundation/state/state_container.h"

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
// The live attachment rows of one transaction, in the order they were added.
extern const Family<qint64, StreamProvider<std::vector<TransactionAttachment>>> attachmentsForTransactionProvider;

}  // namespace pv
