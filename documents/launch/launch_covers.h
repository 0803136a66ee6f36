// The launch covers and their settled signals. Each takes the container that
// holds the values (launch_state.h); UI thread only.
#pragma once

#include <optional>

namespace pv {

class LaunchCoverToken;
class StateContainer;

// When the store names a document file: a pending launchDocumentSettled
// signal and the launch document cover up.
void markLaunchDocumentPendingIfStored(StateContainer& container);
// The launch file cover up with no owners, and a pending launchFileSettled
// signal.
void raiseLaunchFileCover(StateContainer& container);
// Adds the token to the owners, only while the launch file cover is up.
void joinLaunchFileCoverOwner(StateContainer& container, const LaunchCoverToken& token);
// Takes the token (when given and held) from the owners; with none left the
// launch file cover goes down and its settled signal completes.
void releaseLaunchFileCoverOwner(StateContainer& container, const std::optional<LaunchCoverToken>& token);

// The launch document cover down (the restore, or a dialog it handed its
// open to, is done).
void lowerLaunchCover(StateContainer& container);
// Completes launchDocumentSettled when there is one still pending.
void settleLaunchDocument(StateContainer& container);

}  // namespace pv
