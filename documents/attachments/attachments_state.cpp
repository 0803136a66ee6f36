#include "documents/attachments/attachments_state.h"

#include <QFuture>

#include "core/clock.h"
#include "database/access/transactions/transaction_watches.h"
#include "documents/attachments/attachment_files.h"
#include "documents/documents_state.h"
#include "app/platform/launch_url.h"
#include "app/state/state_fwd.h"
#include "app/state/stream_value.h"

namespace pv {

const ComputedProvider<std::shared_ptr<AttachmentCopyChains>> attachmentCopyChainsProvider(
    QStringLiteral("attachmentCopyChainsProvider"), [](Ref&) { return std::make_shared<AttachmentCopyChains>(); });

const ComputedProvider<std::shared_ptr<Clock>> attachmentClockProvider(
    QStringLiteral("attachmentClockProvider"),
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<DocumentAttachments>> attachmentServiceProvider(
    QStringLiteral("attachmentServiceProvider"), [](Ref& ref) {
      const QString path = openDocumentFilePath(ref);
      const std::shared_ptr<Clock> clock = ref.watch(attachmentClockProvider);
      // The service holds the clock by reference: keep it with the service.
      auto* service = new DocumentAttachments(path, ref.watch(attachmentCopyChainsProvider), *clock);
      return std::shared_ptr<DocumentAttachments>(service, [clock](DocumentAttachments* made) { delete made; });
    });

const ComputedProvider<QString> systemOpenerProvider(QStringLiteral("systemOpenerProvider"),
                                                    [](Ref&) { return QString::fromLatin1(kSystemOpener); });

const ComputedProvider<AttachmentOpener> attachmentOpenProvider(
    QStringLiteral("attachmentOpenProvider"), [](Ref& ref) -> AttachmentOpener {
      return [opener = ref.watch(systemOpenerProvider)](const QString& absolutePath) {
        return launchUrl(absolutePath, opener);
      };
    });

const Family<qint64, StreamProvider<std::vector<TransactionAttachment>>> attachmentsForTransactionProvider(
    QStringLiteral("attachmentsForTransactionProvider"), [](const qint64& id) { return QString::number(id); },
    [](const qint64& id) {
      return documentStream<std::vector<TransactionAttachment>>(
          QStringLiteral("attachmentsForTransactionProvider"),
          [id](Ref&, AppDatabase& db) { return watchAttachmentsForTransaction(db, id); }, Lifetime::whileWatched);
    });

}  // namespace pv
