// "pennyvane/dictation": the desktop offers no system dictation to start, so
// "startDictation" replies false.
#pragma once

namespace pv {

class MethodChannel;

void installDictationHandler(MethodChannel& channel);

}  // namespace pv
