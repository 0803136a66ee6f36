// The keys of the document's own settings (the `settings` table), in one
// place: every key or key prefix the database reads or writes. Pure; any
// thread.
#pragma once

#include <QLatin1StringView>
#include <QString>

namespace pv::settingKeys {

// The document's uid, its default (base) currency and when that was chosen.
inline constexpr QLatin1StringView kDocumentUid{"document.uid"};
inline constexpr QLatin1StringView kDefaultCurrencyId{"document.defaultCurrencyId"};
inline constexpr QLatin1StringView kDefaultCurrencyChosenAt{"document.defaultCurrencyChosenAt"};

// Synchronisation: the document uid this copy syncs as, and its progress.
inline constexpr QLatin1StringView kSyncDocumentUid{"sync.documentUid"};
// The user uid a joined copy syncs for, and "sync.bindingNonce." + document
// uid: the file's half of the binding to this device's keychain.
inline constexpr QLatin1StringView kSyncAccountUid{"sync.accountUid"};
inline constexpr QLatin1StringView kSyncBindingNoncePrefix{"sync.bindingNonce."};
inline constexpr QLatin1StringView kIntegrityRepairs{"sync.integrityRepairs"};
// Every sync key lies in [kSyncFirst, kSyncEnd): "/" follows ".".
inline constexpr QLatin1StringView kSyncFirst{"sync."};
inline constexpr QLatin1StringView kSyncEnd{"sync/"};
inline constexpr QLatin1StringView kSkippedStampFirst{"sync.skippedStamp."};
inline constexpr QLatin1StringView kSkippedStampEnd{"sync.skippedStamp/"};

// The natural-key uid key and its rewrite markers.
inline constexpr QLatin1StringView kUidKey{"uidkey.key"};
inline constexpr QLatin1StringView kUidKeySeen{"uidkey.seen"};
inline constexpr QLatin1StringView kNaturalKeyRunMarker{"uidkey.rewrittenFor"};

// The document doctor's notes left by the open.
inline constexpr QLatin1StringView kPendingAudit{"doctor.pendingAudit"};
inline constexpr QLatin1StringView kLastDowngrade{"doctor.lastDowngrade"};
inline constexpr QLatin1StringView kDowngradeNoticePending{"doctor.downgradeNoticePending"};

// The reports of the corrections after a legacy import, and the "at" of the
// report the doctor last showed.
inline constexpr QLatin1StringView kSplitSignCorrectionReport{"split_sign_correction_report_v1"};
inline constexpr QLatin1StringView kSplitSignCorrectionSeen{"split_sign_correction_seen_v1"};
inline constexpr QLatin1StringView kDataSourceCorrectionReport{"data_source_correction_report_v1"};
inline constexpr QLatin1StringView kDataSourceCorrectionSeen{"data_source_correction_seen_v1"};

// The dates correction.
inline constexpr QLatin1StringView kDatesOpened{"dates.opened"};
inline constexpr QLatin1StringView kDatesCorrection{"dates.correction"};
inline constexpr QLatin1StringView kDatesTrusted{"dates.trusted"};
inline constexpr QLatin1StringView kDatesReadingsPrefix{"dates.readings."};
inline constexpr QLatin1StringView kDatesReadingsCount{"dates.readingsCount"};
// The synchronisation's incoming days: the tally of times of day not yet
// trusted, and the doctor's counters of incoming dates read as this
// computer's day of a moment and of incoming dates whose zone was not told.
inline constexpr QLatin1StringView kDatesTally{"dates.tally"};
inline constexpr QLatin1StringView kDatesIngestedNow{"dates.ingestedNow"};
inline constexpr QLatin1StringView kDatesIngestedNotTold{"dates.ingestedNotTold"};
inline constexpr QLatin1StringView kBankFeedAccountMap{"bankfeed.simplefin.accountMap"};
// Where earlier versions kept the SimpleFIN access URL in plain: read once,
// moved into the keychain and cleared.
inline constexpr QLatin1StringView kBankFeedAccessUrl{"bankfeed.simplefin.accessUrl"};

// The legacy import's stored payload, and the undo record of the last payee
// tidy.
inline constexpr QLatin1StringView kLegacyImportPayload{"legacy_import_payload_v1"};
// What the legacy import writes beside it: the version of the import that
// wrote the document and the stored form of its report.
inline constexpr QLatin1StringView kLegacyImportReaderVersion{"legacy_import_reader_v"};
inline constexpr QLatin1StringView kLegacyImportReport{"legacy_import_report_v1"};
// "register.hideReconciled." + account uid: "true" hides reconciled rows.
inline constexpr QLatin1StringView kHideReconciledPrefix{"register.hideReconciled."};
inline constexpr QLatin1StringView kPayeeTidyUndo{"payee_tidy_undo_v1"};

// The catch-up's hold records of schedules, by schedule uid.
inline constexpr QLatin1StringView kScheduleHolds{"catch_up.holds_v1"};

// The favourite reports, and the copy of a stored list that could not be
// read, kept there before the next save replaces it.
inline constexpr QLatin1StringView kReportFavorites{"reports.favorites"};
inline constexpr QLatin1StringView kReportFavoritesUnreadable{"reports.favorites.unreadable"};

// "capture.blobSweep.lastAttemptAt." + user uid "/" document uid "/"
// partition id: when that capture partition's blob sweep last began.
inline constexpr QLatin1StringView kCaptureBlobSweepLastAttemptPrefix{"capture.blobSweep.lastAttemptAt."};

// The switch of automatic exchange-rate updates: "false" is off.
inline constexpr QLatin1StringView kFxAutoUpdate{"fx.autoUpdate"};

// The markers of the repairs an open makes to an imported document: the
// stash clean-up ("rewritten", then "done") and the two corrections ("done").
inline constexpr QLatin1StringView kLegacyImportScrubbed{"legacy_import_payload_scrubbed_v1"};
inline constexpr QLatin1StringView kSplitSignCorrection{"split_sign_correction_v1"};
inline constexpr QLatin1StringView kDataSourceCorrection{"data_source_correction_v1"};

// "sync.lastSyncedAt." and "sync.referenceOnlyLastSyncedAt." + document uid.
[[nodiscard]] QString lastSyncedAt(const QString& documentUid);
// The pull's tie-break uid, overlap floor and key-hold start:
// "sync.lastSyncedAtRecordUid.", "sync.lastSyncedAtFloor." and
// "sync.keyHoldSince." + document uid.
[[nodiscard]] QString lastSyncedAtRecordUid(const QString& documentUid);
[[nodiscard]] QString lastSyncedAtFloor(const QString& documentUid);
[[nodiscard]] QString keyHoldSince(const QString& documentUid);
// "sync.keySkippedFloor." + document uid: the lowest server time of a record
// the pull passed for each key version it did not hold, as
// "<version>:<micros>" entries joined with ",".
[[nodiscard]] QString keySkippedFloor(const QString& documentUid);
[[nodiscard]] QString referenceOnlyLastSyncedAt(const QString& documentUid);
// "uidkey.rewrittenFor." + table: the marker of one natural-key table.
[[nodiscard]] QString naturalKeyTableMarker(const QString& table);

}  // namespace pv::settingKeys

namespace pv {

// "sync.cursor." + table and "sync.skippedStamp." + record uid.
[[nodiscard]] QString syncCursorSettingKey(const QString& table);
[[nodiscard]] QString skippedRecordStampKey(const QString& recordUid);

}  // namespace pv
