#include <gtest/gtest.h>

#include <QFile>

#include "ui/shell/help/help_button.h"
#include "ui/shell/help/help_markdown.h"
#include "ui/shell/navigation/destinations.h"

namespace pv {

void PrintTo(const HelpBlock& block, std::ostream* out) {
  static const char* const kKinds[] = {"h1", "h2", "paragraph", "bullet"};
  *out << kKinds[static_cast<int>(block.kind)] << ":" << block.text.toStdString();
}

void PrintTo(const InlineSpan& span, std::ostream* out) { *out << span.weight << ":" << span.text.toStdString(); }

namespace {

using K = HelpBlockKind;

TEST(HelpMarkdown, ReadsTheSubsetIntoBlocks) {
  const struct {
    const char* name;
    const char* text;
    std::vector<HelpBlock> blocks;
  } cases[] = {
      {"heading, joined paragraph and bullet", "# Accounts\n\nLine one\nline two\n- **Bold** start",
       {{K::h1, "Accounts"}, {K::paragraph, "Line one line two"}, {K::bullet, "**Bold** start"}}},
      {"no space or three marks are text", "#Tight\n### Deep", {{K::paragraph, "#Tight ### Deep"}}},
      {"lines are trimmed first", "   ##   Spaced  \n\t*  star item \n  text  ",
       {{K::h2, "Spaced"}, {K::bullet, "star item"}, {K::paragraph, "text"}}},
      {"a heading or bullet ends the paragraph", "one\n## Two\nthree\n- four\nfive",
       {{K::paragraph, "one"}, {K::h2, "Two"}, {K::paragraph, "three"}, {K::bullet, "four"}, {K::paragraph, "five"}}},
      {"headings keep their marks", "# The **big** one", {{K::h1, "The **big** one"}}},
      {"numbers, links and code are text", "1. first\n[link](x) `code`", {{K::paragraph, "1. first [link](x) `code`"}}},
      {"blank lines only", "\n  \n\t\n", {}},
      {"a lone dash is text", "-\n- ", {{K::paragraph, "- -"}}},
      {"carriage returns are white space", "# Title\r\nbody\r\n", {{K::h1, "Title"}, {K::paragraph, "body"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseHelpMarkdown(QString::fromUtf8(c.text)), c.blocks);
  }
}

TEST(HelpMarkdown, BoldRunsSplitAtEveryPairOfMarks) {
  const struct {
    const char* text;
    std::vector<InlineSpan> spans;
  } cases[] = {
      {"plain", {{"plain", 400}}},
      {"**Bold** start", {{"Bold", 700}, {" start", 400}}},
      {"a **b** c **d**", {{"a ", 400}, {"b", 700}, {" c ", 400}, {"d", 700}}},
      {"odd ** rest is bold", {{"odd ", 400}, {" rest is bold", 700}}},
      {"one **two** three ** four", {{"one ", 400}, {"two", 700}, {" three ", 400}, {" four", 700}}},
      {"****", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(inlineSpans(QString::fromUtf8(c.text)), c.spans);
  }
  EXPECT_EQ(inlineSpans(QStringLiteral("a **b**"), 500), (std::vector<InlineSpan>{{"a ", 500}, {"b", 700}}));
}

TEST(HelpMarkdown, EveryHelpTopicHasABundledFileThatOpensWithItsHeading) {
  QStringList topics;
  for (const AppDestination& entry : buildAppDestinations(true)) {
    if (!topics.contains(entry.helpTopic)) topics << entry.helpTopic;
  }
  EXPECT_EQ(topics.size(), 14);
  for (const QString& topic : topics) {
    SCOPED_TRACE(topic.toStdString());
    const QFuture<QString> loaded = bundledHelpLoader(topic);
    ASSERT_NO_THROW((void)loaded.result());
    const std::vector<HelpBlock> blocks = parseHelpMarkdown(loaded.result());
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks.front().kind, K::h1);
  }
  EXPECT_THROW((void)bundledHelpLoader(QStringLiteral("nowhere")).result(), std::exception);
  EXPECT_EQ(comingSoonHelp(QStringLiteral("Tags")), QStringLiteral("# Tags\n\nHelp for this screen is coming soon."));
}

}  // namespace
}  // namespace pv
