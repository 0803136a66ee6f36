// One person the user shares expenses with. The uid is the person's member
// key; deleted people stay stored but are no longer offered.
#pragma once

#include <QString>
#include <optional>

#include "split/model/split_moment.h"

namespace pv {

struct SplitPerson {
  QString uid;
  QString name;
  std::optional<SplitMoment> deletedAt;
  // The person's member id in a shared cloud group, for a linked peer.
  std::optional<QString> linkedMemberId;
  std::optional<QString> sourceGroupId;

  [[nodiscard]] bool isLinkedPeer() const { return linkedMemberId && !linkedMemberId->isEmpty(); }

  friend bool operator==(const SplitPerson&, const SplitPerson&) = default;
};

}  // namespace pv
