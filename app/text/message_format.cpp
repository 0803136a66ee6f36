#include "app/text/message_format.h"

#include <stdexcept>

namespace pv {
namespace {

class Renderer {
 public:
  Renderer(QStringView pattern, std::initializer_list<MessageArg> args) : pattern_(pattern), args_(args) {}

  QString run() { return message(false); }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::logic_error(std::string("message pattern: ") + what + " at " + std::to_string(at_) + " in \"" +
                           pattern_.toString().toStdString() + '"');
  }
  [[nodiscard]] bool atEnd() const { return at_ >= pattern_.size(); }
  [[nodiscard]] QChar peek() const { return pattern_[at_]; }
  void skipSpaces() {
    while (!atEnd() && peek().isSpace()) ++at_;
  }
  void expect(QChar c) {
    if (atEnd() || peek() != c) fail("expected a delimiter");
    ++at_;
  }
  QStringView word() {
    const qsizetype start = at_;
    while (!atEnd() && !peek().isSpace() && peek() != u'{' && peek() != u'}' && peek() != u',') ++at_;
    if (at_ == start) fail("expected a name");
    return pattern_.mid(start, at_ - start);
  }
  const MessageArg& arg(QStringView name) {
    for (const MessageArg& a : args_) {
      if (a.name == name) return a;
    }
    fail("no argument for a name");
  }

  // Renders up to the end of the pattern, or, nested, up to and past the
  // brace that closes the form.
  QString message(bool nested) {
    QString out;
    while (!atEnd()) {
      const QChar c = peek();
      if (c == u'}') {
        if (!nested) fail("unbalanced closing brace");
        ++at_;
        return out;
      }
      if (c != u'{') {
        out += c;
        ++at_;
        continue;
      }
      ++at_;
      out += argument();
    }
    if (nested) fail("unclosed form");
    return out;
  }

  QString argument() {
    skipSpaces();
    const MessageArg& value = arg(word());
    skipSpaces();
    if (!atEnd() && peek() == u'}') {
      ++at_;
      return value.isInteger ? QString::number(value.integer) : value.text.toString();
    }
    expect(u',');
    skipSpaces();
    const QStringView kind = word();
    const bool plural = kind == u"plural";
    if (!plural && kind != u"select") fail("unknown argument kind");
    if (plural != value.isInteger) fail(plural ? "plural over a text" : "select over an integer");
    skipSpaces();
    expect(u',');

    const QString exact = plural ? QStringLiteral("=%1").arg(value.integer) : value.text.toString();
    QString chosen;
    QString other;
    bool found = false;
    bool hasOther = false;
    for (;;) {
      skipSpaces();
      if (atEnd()) fail("unclosed choice");
      if (peek() == u'}') {
        ++at_;
        break;
      }
      const QStringView key = word();
      skipSpaces();
      expect(u'{');
      QString form = message(true);
      if (key == u"other") {
        other = std::move(form);
        hasOther = true;
      } else if (!found && key == exact) {
        chosen = std::move(form);
        found = true;
      }
    }
    if (!hasOther) fail("choice without an other form");
    return found ? chosen : other;
  }

  QStringView pattern_;
  std::initializer_list<MessageArg> args_;
  qsizetype at_ = 0;
};

}  // namespace

QString renderMessage(QStringView pattern, std::initializer_list<MessageArg> args) {
  return Renderer(pattern, args).run();
}

}  // namespace pv
