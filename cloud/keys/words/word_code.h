// Twelve-word codes as people type them: normalising the text, completing
// each typed prefix to the one list word it starts, comparing a typed code
// with the expected one, and its tokens for screens that mark unlisted
// words. Pure; safe on any thread.
#pragma once

#include <QList>
#include <QString>

namespace pv {

// One word of a typed code and whether it is a word of the list.
struct WordCodeToken {
  QString word;
  bool listed = false;
  friend bool operator==(const WordCodeToken&, const WordCodeToken&) = default;
};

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

// The words of a normalised code once completed, each flagged listed or
// not; none for the empty text.
[[nodiscard]] QList<WordCodeToken> tokenizeWordCode(const QString& normalized);

}  // namespace pv
