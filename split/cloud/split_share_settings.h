// Where the invitation function ("CreateInviteLink") and the invitation
// web site answer: build settings, empty unless the build is given them
// (PV_SPLIT_INVITE_FUNCTION_URL, PV_SPLIT_INVITE_WEB_URL). A build that is
// not a release build also takes them from the environment where they are
// set there, so that a development run can point them at the loopback
// fakes, and may then name http://127.0.0.1. Pure values.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pv {

struct SplitShareSettings {
  QString inviteFunctionUrl;
  QString inviteWebUrl;
  bool allowLoopbackHttp = false;

  [[nodiscard]] static SplitShareSettings ofBuild();

  // The address when it is a bare https address (or http://127.0.0.1 where
  // allowed), else none: no ID token goes anywhere else.
  [[nodiscard]] std::optional<QUrl> usableInviteFunction() const;
  [[nodiscard]] std::optional<QString> usableInviteWeb() const;

  friend bool operator==(const SplitShareSettings&, const SplitShareSettings&) = default;
};

// Where the claim function ("LinkMember") answers: the build setting
// PV_SPLIT_CLAIM_FUNCTION_URL, taken from the environment as above.
struct SplitClaimSettings {
  QString claimFunctionUrl;
  bool allowLoopbackHttp = false;

  [[nodiscard]] static SplitClaimSettings ofBuild();
  [[nodiscard]] std::optional<QUrl> usableClaimFunction() const;

  friend bool operator==(const SplitClaimSettings&, const SplitClaimSettings&) = default;
};

}  // namespace pv
