// Twelve-word codes as people type them: normalising the text, completing
// each typed prefix to the one list word it starts, and comparing a typed
// code with the expected one. Pure; safe on any thread.
#pragma once

#include <QString>

namespace pv {

// Lower case, every character but a to z made a space, runs of white space
// made one space, both ends trimmed.
[[nodiscard]] QString normalizeWordCode(const QString& text);

// Each token of a normalised code of 4 letters or more that is no list word
// but starts exactly one longer list word becomes that word; every other
// token stays as typed.
[[nodiscard]] QString completeWordCode(const QString& normalized);

// The typed code, normalised and completed, equals the normalised expected
// code.
[[nodiscard]] bool wordCodesMatch(const QString& expected, const QString& typed);

}  // namespace pv
