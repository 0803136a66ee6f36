// The application's side of the host's "pennyvane/documents" channel, as the
// launch's document open channel.
#pragma once

#include <memory>

namespace pv {

class DocumentOpenChannel;
class MethodChannel;

// Over `channel`, which must outlive it: "ready" finishes with the host's
// reply and fails on any reply but a value.
[[nodiscard]] std::shared_ptr<DocumentOpenChannel> documentOpenChannelOver(MethodChannel& channel);

}  // namespace pv
