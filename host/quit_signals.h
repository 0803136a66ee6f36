// SIGTERM, SIGINT and SIGHUP end the event loop as a Quit would, so that the
// document is closed and the process exits cleanly when the session or a
// parent asks it to.
#pragma once

namespace pv {

// Installs the handlers; call once, with the application made.
void quitOnTerminationSignals();

}  // namespace pv
