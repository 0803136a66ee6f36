#include "ui/shell/help/help_markdown.h"

#include <QStringList>

namespace pv {

std::vector<HelpBlock> parseHelpMarkdown(const QString& text) {
  std::vector<HelpBlock> blocks;
  QStringList paragraph;
  const auto endParagraph = [&] {
    if (paragraph.isEmpty()) return;
    const QString joined = paragraph.join(u' ').trimmed();
    paragraph.clear();
    if (!joined.isEmpty()) blocks.push_back({HelpBlockKind::paragraph, joined});
  };
  for (const QString& raw : text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      endParagraph();
    } else if (line.startsWith(u"## ")) {
      endParagraph();
      blocks.push_back({HelpBlockKind::h2, line.mid(3).trimmed()});
    } else if (line.startsWith(u"# ")) {
      endParagraph();
      blocks.push_back({HelpBlockKind::h1, line.mid(2).trimmed()});
    } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
      endParagraph();
      blocks.push_back({HelpBlockKind::bullet, line.mid(2).trimmed()});
    } else {
      paragraph << line;
    }
  }
  endParagraph();
  return blocks;
}

std::vector<InlineSpan> inlineSpans(const QString& text, int baseWeight) {
  std::vector<InlineSpan> spans;
  const QStringList segments = text.split(QStringLiteral("**"));
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (segments[i].isEmpty()) continue;
    spans.push_back({segments[i], i % 2 == 1 ? 700 : baseWeight});
  }
  return spans;
}

}  // namespace pv
