#include "split/cloud/loftdesk_split_share_problem.h"

namespace pv {

QString messageIn(LoftdeskSplitShareProblem problem) {
  switch (problem) {
    case LoftdeskSplitShareProblem::signIn:
      return QStringLiteral("Sign in to share a split.");
    case LoftdeskSplitShareProblem::unreachable:
      return QStringLiteral("Could not reach the server — check your connection and try again.");
    case LoftdeskSplitShareProblem::noLink:
      return QStringLiteral("The server did not return a share link.");
    case LoftdeskSplitShareProblem::notMember:
      return QStringLiteral("You're not a member of this split.");
    case LoftdeskSplitShareProblem::rateLimited:
      return QStringLiteral("You've shared a lot recently — try again later.");
    case LoftdeskSplitShareProblem::unavailable:
      return QStringLiteral("Sharing isn't available right now. Please try again later.");
    case LoftdeskSplitShareProblem::inviteFailed:
      break;
  }
  return QStringLiteral("Could not create a share link. Please try again.");
}

QString toString(LoftdeskSplitShareProblem problem) {
  const char* name = "inviteFailed";
  switch (problem) {
    case LoftdeskSplitShareProblem::signIn:
      name = "signIn";
      break;
    case LoftdeskSplitShareProblem::unreachable:
      name = "unreachable";
      break;
    case LoftdeskSplitShareProblem::noLink:
      name = "noLink";
      break;
    case LoftdeskSplitShareProblem::notMember:
      name = "notMember";
      break;
    case LoftdeskSplitShareProblem::rateLimited:
      name = "rateLimited";
      break;
    case LoftdeskSplitShareProblem::unavailable:
      name = "unavailable";
      break;
    case LoftdeskSplitShareProblem::inviteFailed:
      break;
  }
  return QStringLiteral("LoftdeskSplitShareProblem.") + QString::fromLatin1(name);
}

LoftdeskSplitShareException::LoftdeskSplitShareException(LoftdeskSplitShareProblem problem)
    : Error("LoftdeskSplitShareException: " + messageIn(problem).toStdString()), problem_(problem) {}

}  // namespace pv
