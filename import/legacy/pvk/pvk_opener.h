// One opening attempt of a legacy data file: the whole read on the calling
// thread (openPvkNow) or in a reader program of its own (openPvkInReader),
// the request and answer that pass between them, and the user texts of a
// result. Widget-free.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"
#include "import/legacy/pvk/pvk_conversion.h"

namespace pv {

class AppLocalizations;

struct PvkReadOk {
  PvkRead read;
};

// A failure of the object store walk carries its store problem and no
// PvkProblem.
struct PvkReadFailed {
  std::optional<PvkProblem> problem;
  std::optional<PvkStoreProblem> storeProblem;
};

using PvkOpenResult = std::variant<PvkReadOk, PvkReadFailed>;

// The file bytes and the secrets to a result; none when the attempt itself
// failed (the reader died, timed out or answered nonsense).
using PvkOpener = std::function<std::optional<PvkOpenResult>(QByteArrayView bytes, const PvkSecrets& secrets)>;

// The reader program beside the application, each attempt in a process
// of its own.
extern const ComputedProvider<PvkOpener> pvkOpenerProvider;

// Never throws: every failure is a PvkReadFailed (damaged for anything that
// is neither a PvkException nor a PvkStoreException).
[[nodiscard]] PvkOpenResult openPvkNow(QByteArrayView bytes, const PvkSecrets& secrets,
                                       QStringView keyPrefix = legacyKeyPrefix());

inline constexpr int kPvkReaderTimeoutMs = 120'000;
// Larger answers are refused as a crash.
inline constexpr qint64 kPvkMaxAnswerSize = 512LL * 1024 * 1024;

// Runs `program`, writes the request to its stdin and waits, running the
// calling thread's event loop, for its answer. None for a failed start, a
// crash, a non-zero exit, a time-out or an answer that does not parse.
[[nodiscard]] std::optional<PvkOpenResult> openPvkInReader(const QString& program, QByteArrayView bytes,
                                                           const PvkSecrets& secrets, QStringView keyPrefix,
                                                           int timeoutMs = kPvkReaderTimeoutMs);
// The reader program's path beside the running application.
[[nodiscard]] QString pvkReaderProgram();

// The request on the reader's stdin: the key prefix, the secrets and the
// file bytes. Held in wiped memory.
[[nodiscard]] SecretBytes encodePvkRequest(QByteArrayView bytes, const PvkSecrets& secrets, QStringView keyPrefix);
struct PvkRequest {
  QByteArray bytes;
  PvkSecrets secrets;
  QString keyPrefix;
};
// Throws Error for a request that does not parse.
[[nodiscard]] PvkRequest decodePvkRequest(QByteArrayView request);

// The reader's answer: one line of JSON with the outcome and the report,
// then, for a read, the legacy map as JSON text.
[[nodiscard]] QByteArray encodePvkAnswer(const PvkOpenResult& result);
// Throws for an answer that does not parse or is larger than kPvkMaxAnswerSize.
[[nodiscard]] PvkOpenResult decodePvkAnswer(QByteArrayView answer);

[[nodiscard]] QString pvkProblemText(const AppLocalizations& catalogue, PvkProblem problem);
[[nodiscard]] QString pvkFailureText(const AppLocalizations& catalogue, const PvkReadFailed& failure);
// Warning lines for the import plan, in their fixed order.
[[nodiscard]] QStringList pvkReportLines(const AppLocalizations& catalogue, const PvkRead& read);

inline constexpr const char* kPvkNotRecognised =
    "This file isn't a recognized Pennyvane Brackel data file, or it's damaged.";
inline constexpr const char* kPvkUnsupported =
    "This file was saved by a version of Pennyvane Brackel that Loftdesk can't read.";
inline constexpr const char* kPvkDamagedRecord =
    "This file is damaged: its data stops in the middle of a record. Nothing was imported.";

}  // namespace pv
