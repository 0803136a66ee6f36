// The expected failures of sharing a split and of minting its invitation
// links: a closed list with one English message each, carried by one
// exception type. Pure values; any thread.
#pragma once

#include <QString>

#include "core/error.h"

namespace pv {

enum class LoftdeskSplitShareProblem { signIn, unreachable, noLink, notMember, rateLimited, unavailable, inviteFailed };

// The message the screens show.
[[nodiscard]] QString messageIn(LoftdeskSplitShareProblem problem);
// "LoftdeskSplitShareProblem.signIn" and so on.
[[nodiscard]] QString toString(LoftdeskSplitShareProblem problem);

// what(): "LoftdeskSplitShareException: " and the message.
class LoftdeskSplitShareException : public Error {
 public:
  explicit LoftdeskSplitShareException(LoftdeskSplitShareProblem problem);

  [[nodiscard]] LoftdeskSplitShareProblem problem() const noexcept { return problem_; }
  [[nodiscard]] QString message() const { return messageIn(problem_); }

 private:
  LoftdeskSplitShareProblem problem_;
};

}  // namespace pv
