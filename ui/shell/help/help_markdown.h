// The small Markdown subset of the help files: headings of levels 1 and 2,
// bullet items, paragraphs, and "**" for bold runs. Pure.
#pragma once

#include <QString>

#include <vector>

namespace pv {

enum class HelpBlockKind { h1, h2, paragraph, bullet };

struct HelpBlock {
  HelpBlockKind kind;
  QString text;
  friend bool operator==(const HelpBlock&, const HelpBlock&) = default;
};

// Lines are trimmed before they are read; a heading or bullet ends the
// paragraph before it, and paragraph lines join with single spaces. "###",
// numbered lists, links and the rest are paragraph text.
[[nodiscard]] std::vector<HelpBlock> parseHelpMarkdown(const QString& text);

// One run of a paragraph or bullet: its text and font weight.
struct InlineSpan {
  QString text;
  int weight = 400;
  friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

// The text split at every "**": the second, fourth, … segments take weight
// 700, the others `baseWeight`; empty segments are dropped, so an unpaired
// "**" makes the rest bold.
[[nodiscard]] std::vector<InlineSpan> inlineSpans(const QString& text, int baseWeight = 400);

}  // namespace pv
