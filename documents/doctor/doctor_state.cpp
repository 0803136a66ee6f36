#include "documents/doctor/doctor_state.h"

#include "app/state/state_container.h"
#include "database/database.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/legacy_schedules.h"
#include "documents/manager/document_manager_state.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"

namespace pv {

using SyncRecordWireMaker = std::function<std::shared_ptr<SyncRecordWire>(AppDatabase&)>;

const ComputedProvider<LegacyPlanReader> legacyPlanReaderProvider(QStringLiteral("legacyPlanReaderProvider"),
                                                                  [](Ref&) { return LegacyPlanReader(); });

const ComputedProvider<ImportCopyReader> importCopyReaderProvider(QStringLiteral("importCopyReaderProvider"),
                                                                  [](Ref&) { return ImportCopyReader(); });

const ComputedProvider<SyncRecordWireMaker> syncRecordWireProvider(QStringLiteral("syncRecordWireProvider"),
                                                                   [](Ref&) { return SyncRecordWireMaker(); });

const ComputedProvider<std::shared_ptr<DoctorService>> doctorServiceProvider(
    QStringLiteral("doctorServiceProvider"), [](Ref& ref) -> std::shared_ptr<DoctorService> {
      AppDatabase* const db = ref.watch(databaseProvider);
      const NumberMarks marks = ref.watch(numberMarksProvider);
      std::shared_ptr<DocumentAttachments> attachments = ref.watch(attachmentServiceProvider);
      LegacyPlanReader readPlan = ref.watch(legacyPlanReaderProvider);
      ImportCopyReader copyKept = ref.watch(importCopyReaderProvider);
      const SyncRecordWireMaker makeWire = ref.watch(syncRecordWireProvider);
      if (db == nullptr) return nullptr;
      // The session's hold on the database, kept by the service (and so by its
      // tasks) once the document has closed; read, not watched: a new name
      // makes no new service.
      std::shared_ptr<AppDatabase> held = ref.read(documentManagerProvider).database;
      if (held.get() != db) held = nullptr;
      PreRepairBackup backup;
      backup.service = ref.watch(backupServiceProvider);
      backup.documentPath = db->path() ? *db->path() : ref.watch(defaultDocumentPathProvider);
      // The container outlives the values it holds.
      backup.taken = [container = &ref.container()] { bumpBackupEpoch(*container); };
      // The service holds the attachments by reference: keep them with it.
      auto* service = new DoctorService(*db, *attachments, marks, std::move(backup),
                                        DoctorFinderSources{std::move(readPlan), makeWire ? makeWire(*db) : nullptr,
                                                            std::move(copyKept)});
      return std::shared_ptr<DoctorService>(service, [attachments, held](DoctorService* made) { delete made; });
    });

}  // namespace pv
