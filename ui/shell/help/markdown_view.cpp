#include "ui/shell/help/markdown_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/shell/help/help_markdown.h"

namespace pv {

namespace {

// The bullet's filled dot of 5 pixels, 6 pixels down.
class BulletDot final : public QWidget {
 public:
  explicit BulletDot(QWidget* parent) : QWidget(parent) { setFixedSize(5, 11); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::PlaceholderText));
    painter.drawEllipse(QRectF(0, 6, 5, 5));
  }
};

QLabel* textLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QFont scaled(QFont font, double factor, bool bold) {
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setBold(bold);
  return font;
}

}  // namespace

QString inlineRichText(const QString& text) {
  QString rich;
  for (const InlineSpan& span : inlineSpans(text)) {
    const QString escaped = span.text.toHtmlEscaped();
    rich += span.weight >= 700 ? QStringLiteral("<span style=\"font-weight:700\">") + escaped + QStringLiteral("</span>")
                               : escaped;
  }
  return rich;
}

MarkdownView::MarkdownView(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MarkdownView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const HelpBlock& block : parseHelpMarkdown(text)) {
    switch (block.kind) {
      case HelpBlockKind::h1:
      case HelpBlockKind::h2: {
        const bool first = block.kind == HelpBlockKind::h1;
        QLabel* heading = textLabel(first ? QStringLiteral("helpHeading1") : QStringLiteral("helpHeading2"), this);
        heading->setTextFormat(Qt::PlainText);
        heading->setText(block.text);
        heading->setFont(scaled(font(), first ? 1.6 : 1.15, true));
        column->addSpacing(first ? 12 : 14);
        column->addWidget(heading);
        column->addSpacing(first ? 6 : 4);
        break;
      }
      case HelpBlockKind::paragraph: {
        QLabel* paragraph = textLabel(QStringLiteral("helpParagraph"), this);
        paragraph->setTextFormat(Qt::RichText);
        paragraph->setText(inlineRichText(block.text));
        column->addWidget(paragraph);
        column->addSpacing(8);
        break;
      }
      case HelpBlockKind::bullet: {
        auto* item = new QWidget(this);
        item->setObjectName(QStringLiteral("helpBullet"));
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new BulletDot(item), 0, Qt::AlignTop);
        QLabel* words = textLabel(QStringLiteral("helpBulletText"), item);
        words->setTextFormat(Qt::RichText);
        words->setText(inlineRichText(block.text));
        row->addWidget(words, 1);
        column->addWidget(item);
        column->addSpacing(6);
        break;
      }
    }
  }
  column->addStretch(1);
}

}  // namespace pv
