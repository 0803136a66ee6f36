// Claiming an invitation: what a claim token and a claim link look like,
// the body of the claim function's ("LinkMember") request, the reading of
// its answer, and the closed list of refusals with one English message
// each. Pure values; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "core/error.h"

class QUrl;

namespace pv {

enum class LoftdeskSplitClaimProblem { unreachable, notAdded, expired, alreadyClaimed };

[[nodiscard]] QString messageIn(LoftdeskSplitClaimProblem problem);
// "LoftdeskSplitClaimProblem.unreachable" and so on.
[[nodiscard]] QString toString(LoftdeskSplitClaimProblem problem);

// A success names the group; a refusal carries its problem and no group.
struct LoftdeskSplitClaimOutcome {
  QString groupId;
  QString groupName;
  std::optional<LoftdeskSplitClaimProblem> problem;

  [[nodiscard]] static LoftdeskSplitClaimOutcome success(QString groupId, QString groupName);
  [[nodiscard]] static LoftdeskSplitClaimOutcome refusal(LoftdeskSplitClaimProblem problem);
  [[nodiscard]] bool succeeded() const noexcept { return !problem.has_value(); }

  friend bool operator==(const LoftdeskSplitClaimOutcome&, const LoftdeskSplitClaimOutcome&) = default;
};

// "\"Trip\" was added to your account." or the refusal's message.
[[nodiscard]] QString messageIn(const LoftdeskSplitClaimOutcome& outcome);

// what(): "LoftdeskSplitClaimException: " and the message.
class LoftdeskSplitClaimException : public Error {
 public:
  explicit LoftdeskSplitClaimException(LoftdeskSplitClaimProblem problem);

  [[nodiscard]] LoftdeskSplitClaimProblem problem() const noexcept { return problem_; }
  [[nodiscard]] QString message() const { return messageIn(problem_); }

 private:
  LoftdeskSplitClaimProblem problem_;
};

class SplitClaimWire {
 public:
  // A body past this is no answer of the claim function.
  static constexpr qint64 kAnswerLimit = 64 * 1024;
  static constexpr const char* kTokenPrefix = "pvsplit_";

  // Starts with "pvsplit_" (case-sensitive).
  [[nodiscard]] static bool isClaimToken(const QString& text);
  // The "claimToken" of a link of the application's own scheme when it is
  // a claim token; host, path and other parameters are not looked at.
  [[nodiscard]] static std::optional<QString> claimTokenOf(const QUrl& link);
  // {"token"} then "displayName" trimmed when it is not blank.
  [[nodiscard]] static QByteArray requestBody(const QString& token, const QString& displayName);
  // None: kept for a later try (401 and 500 and above). 404 and 410
  // expired, 409 alreadyClaimed, any other status but 200 notAdded; 200
  // with a JSON object holding a non-empty "groupId" text and a
  // "memberId": the group, named "Shared split" without a "groupName"
  // text; any other 200 notAdded. Never throws.
  [[nodiscard]] static std::optional<LoftdeskSplitClaimOutcome> readAnswer(int status, const QByteArray& body);
};

}  // namespace pv
