#include "ui/import/legacy/pvk_open_flow.h"

#include <set>
#include <vector>

#include "import/legacy/import_plan.h"
#include "import/legacy/legacy_mapping.h"
#include "import/legacy/pvk/pvk_decryption.h"

namespace pv {

namespace {

enum class Missing { password, host };

QStringView viewOf(const SecretBytes& text) { return textOf(text); }

class Flow {
 public:
  Flow(PvkFlowHost& host, const AppLocalizations& catalogue, const PvkOpener& opener, const QByteArray& bytes)
      : host_(host), catalogue_(catalogue), opener_(opener), bytes_(bytes) {}

  void run(const QString& fileName) {
    if (!host_.shown()) return;
    if (bytes_.size() > kPvkMaxBytes) return stop(QString::fromUtf8(kPvkTooLarge));
    try {
      header_ = parsePvk(bytes_).header;
    } catch (const PvkException& e) {
      return stop(pvkProblemText(catalogue_, e.problem()));
    }
    if (header_.plainLength > kPvkMaxOpenPlainLength) return stop(QString::fromUtf8(kPvkTooLarge));

    const std::optional<PvkOpenResult> first = guarded(PvkSecrets());
    if (!first) return stop(QString::fromUtf8(kPvkNotRecognised));
    if (const auto* ok = std::get_if<PvkReadOk>(&*first)) return succeed(ok->read, fileName);
    const PvkReadFailed& failed = std::get<PvkReadFailed>(*first);
    if (failed.problem != PvkProblem::needsPassword && failed.problem != PvkProblem::needsHost)
      return stop(pvkFailureText(catalogue_, failed));

    if (header_.passwordBit() && !header_.hasPasswordHash()) missing_.insert(Missing::password);
    if (header_.hostBit() && !header_.hasHostHash()) missing_.insert(Missing::host);
    secretsLoop(fileName);
  }

 private:
  void secretsLoop(const QString& fileName) {
    for (;;) {
      if (header_.hostBit() && !computerName_) {
        if (!host_.shown()) return;
        host_.setBusy(false);
        std::optional<SecretBytes> typed = host_.ask(
            PvkSecretKind::host,
            [this](QStringView name) -> std::optional<QString> {
              if (!hostMatches(header_, name.trimmed())) return QString::fromUtf8(kPvkWrongHost);
              return std::nullopt;
            },
            hostText_);
        if (!typed) return stop(std::nullopt);
        computerName_ = secretTextOf(viewOf(*typed).trimmed());
        hostText_.reset();
      }
      outcome_ = Outcome{};
      if (header_.passwordBit()) {
        if (!password_) {
          if (!host_.shown()) return;
          host_.setBusy(false);
          std::optional<SecretBytes> typed = host_.ask(
              PvkSecretKind::password, [this](QStringView entered) { return attempt(entered); }, passwordText_);
          if (!typed) return stop(std::nullopt);
          password_ = std::move(*typed);
          passwordText_.reset();
        } else {
          (void)attempt(viewOf(*password_));
        }
      } else {
        (void)attempt(std::nullopt);
      }
      if (!host_.shown()) return;
      if (outcome_.crashed) return stop(QString::fromUtf8(kPvkNotRecognised));
      if (outcome_.read) return succeed(*outcome_.read, fileName);
      if (!outcome_.failure) return stop(QString::fromUtf8(kPvkNotRecognised));
      const PvkReadFailed failure = *outcome_.failure;
      if (cannotTellApart(failure) && missing_.size() == 2) {
        computerName_.reset();
        password_.reset();
        const std::optional<QString> still =
            attempts_ >= 2 ? std::optional<QString>(QString::fromUtf8(kPvkStill)) : std::nullopt;
        hostText_ = still;
        passwordText_ = still;
        continue;
      }
      if (failure.problem == PvkProblem::wrongHost && !failure.storeProblem) {
        computerName_.reset();
        hostText_ = say(QString::fromUtf8(kPvkWrongHost), failure);
        continue;
      }
      return stop(pvkFailureText(catalogue_, failure));
    }
  }

  std::optional<QString> attempt(std::optional<QStringView> password) {
    if (host_.shown()) host_.setBusy(true);
    const std::optional<PvkOpenResult> result = tryOpen(password);
    if (!result) {
      outcome_.crashed = true;
      return std::nullopt;
    }
    if (const auto* ok = std::get_if<PvkReadOk>(&*result)) {
      outcome_.read = ok->read;
      return std::nullopt;
    }
    const PvkReadFailed& failed = std::get<PvkReadFailed>(*result);
    outcome_.failure = failed;
    if (cannotTellApart(failed)) ++attempts_;
    if (header_.passwordBit() && !failed.storeProblem) {
      const bool wrong = failed.problem == PvkProblem::wrongPassword &&
                         (header_.hasPasswordHash() || missing_.size() == 1);
      const bool damagedAlone =
          failed.problem == PvkProblem::damaged && !header_.hasPasswordHash() && missing_.size() == 1;
      if (wrong || damagedAlone) return say(QString::fromUtf8(kPvkWrongPassword), failed);
    }
    return std::nullopt;
  }

  std::optional<PvkOpenResult> tryOpen(std::optional<QStringView> password) {
    std::vector<std::optional<QString>> candidates;
    if (!computerName_) {
      candidates.emplace_back(std::nullopt);
    } else {
      const QString held = viewOf(*computerName_).toString();
      if (header_.hasHostHash()) {
        candidates.emplace_back(held);
      } else {
        candidates.emplace_back(held.toUpper());
        if (held != held.toUpper()) candidates.emplace_back(held);
      }
    }
    std::optional<PvkOpenResult> last;
    for (const std::optional<QString>& name : candidates) {
      last = guarded(PvkSecrets(password, name ? std::optional<QStringView>(*name) : std::nullopt));
      if (!last) return std::nullopt;
      const auto* failed = std::get_if<PvkReadFailed>(&*last);
      if (failed == nullptr || !otherFormMayOpenIt(*failed)) return last;
    }
    return last;
  }

  std::optional<PvkOpenResult> guarded(const PvkSecrets& secrets) {
    try {
      return opener_(bytes_, secrets);
    } catch (...) {
      return std::nullopt;
    }
  }

  [[nodiscard]] bool otherFormMayOpenIt(const PvkReadFailed& failed) const {
    if (failed.storeProblem || !failed.problem) return false;
    switch (*failed.problem) {
      case PvkProblem::wrongHost:
      case PvkProblem::damaged: return true;
      case PvkProblem::wrongPassword: return !header_.hasPasswordHash();
      default: return false;
    }
  }

  [[nodiscard]] bool cannotTellApart(const PvkReadFailed& failed) const {
    if (failed.storeProblem || !failed.problem) return false;
    switch (*failed.problem) {
      case PvkProblem::wrongPassword: return !header_.hasPasswordHash();
      case PvkProblem::wrongHost: return !header_.hasHostHash();
      case PvkProblem::damaged: return !missing_.empty();
      default: return false;
    }
  }

  [[nodiscard]] QString say(const QString& text, const PvkReadFailed& failed) const {
    return cannotTellApart(failed) && attempts_ > 1 ? QString::fromUtf8(kPvkStill) : text;
  }

  void succeed(const PvkRead& read, const QString& fileName) {
    if (!host_.shown()) return;
    std::shared_ptr<const ImportPlan> plan;
    try {
      plan = std::make_shared<const ImportPlan>(mapLegacyDocument(read.document, pvkReportLines(catalogue_, read)));
    } catch (...) {
      return stop(QString::fromUtf8(kPvkNotRecognised));
    }
    computerName_.reset();
    password_.reset();
    if (!host_.shown()) return;
    host_.setBusy(false);
    host_.openPlan(std::move(plan), fileName);
  }

  void stop(const std::optional<QString>& text) {
    if (host_.shown()) host_.stop(text);
  }

  struct Outcome {
    std::optional<PvkRead> read;
    std::optional<PvkReadFailed> failure;
    bool crashed = false;
  };

  PvkFlowHost& host_;
  const AppLocalizations& catalogue_;
  const PvkOpener& opener_;
  const QByteArray& bytes_;
  PvkHeader header_;
  Outcome outcome_;
  std::set<Missing> missing_;
  int attempts_ = 0;
  std::optional<SecretBytes> password_;
  std::optional<SecretBytes> computerName_;
  std::optional<QString> passwordText_;
  std::optional<QString> hostText_;
};

}  // namespace

void runPvkOpenFlow(PvkFlowHost& host, const AppLocalizations& catalogue, const PvkOpener& opener,
                    const QByteArray& bytes, const QString& fileName) {
  Flow(host, catalogue, opener, bytes).run(fileName);
}

}  // namespace pv
