// Opening a legacy data file once the document is known to be empty: the
// size checks, the header, a first attempt without secrets, then the
// computer-name and password dialogs, each attempt through the opener,
// until the file opens (the plan goes to the host) or the flow stops with
// one sentence. Writes nothing. Runs on the UI thread; the dialogs and the
// opener run the event loop while the flow waits.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/crypto/secret_bytes.h"
#include "import/legacy/pvk/pvk_opener.h"
#include "ui/import/legacy/pvk_secret_dialog.h"

namespace pv {

class AppLocalizations;
struct ImportPlan;

inline constexpr qint64 kPvkMaxBytes = 17'319'936;
inline constexpr std::uint32_t kPvkMaxOpenPlainLength = 16'777'216;

inline constexpr const char* kPvkTooLarge =
    "This file is too large for Loftdesk to open directly. Export it from Pennyvane Brackel as JSON and import that "
    "file instead.";
inline constexpr const char* kPvkStill =
    "Loftdesk still can't open this file. Check what you entered; if it is right, the file may be damaged, and you "
    "can export it from Pennyvane Brackel as JSON instead.";
inline constexpr const char* kPvkWrongPassword =
    "That isn't the password this file was saved with. Check it and try again.";
inline constexpr const char* kPvkWrongHost = "That isn't the computer name this file was saved with.";

// What the flow reaches of the page it runs for.
class PvkFlowHost {
 public:
  virtual ~PvkFlowHost() = default;
  // False once the page has gone: the flow then ends quietly.
  [[nodiscard]] virtual bool shown() const = 0;
  virtual void setBusy(bool busy) = 0;
  // The accepted text as UTF-16 code units, or none when cancelled.
  [[nodiscard]] virtual std::optional<SecretBytes> ask(PvkSecretKind kind, const PvkSecretAttempt& validator,
                                                       const std::optional<QString>& error) = 0;
  // Shows the sentence (none clears it) and clears busy.
  virtual void stop(const std::optional<QString>& text) = 0;
  virtual void openPlan(std::shared_ptr<const ImportPlan> plan, const QString& fileName) = 0;
};

void runPvkOpenFlow(PvkFlowHost& host, const AppLocalizations& catalogue, const PvkOpener& opener,
                    const QByteArray& bytes, const QString& fileName);

}  // namespace pv
