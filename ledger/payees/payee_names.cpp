#include "ledger/payees/payee_names.h"

#include <QRegularExpression>

#include "ledger/payees/internal/payee_text.h"

// The patterns are written in ECMAScript's syntax and meaning (no Unicode
// flag) and handed to PCRE2 through ecmaPattern, which closes the gaps:
// - PCRE2's \s misses the no-break space and the other Unicode spaces, so
//   \s is spelt out as ECMAScript's set;
// - PCRE2's $ also matches before a final line feed, ECMAScript's only at
//   the end, so $ becomes \z;
// - \d, \w and \b stay ASCII because no Unicode properties are asked for;
// - under PCRE2's caseless matching in UTF mode "s" also matches U+017F and
//   "k" U+212A, which ECMAScript's ignore-case without the Unicode flag does
//   not fold to ASCII; and a lone surrogate makes Qt refuse the whole match.
//   Both are masked in a copy of the subject that keeps every position
//   (subjectFor), so the matches are taken from the copy and applied to the
//   text itself.

namespace pv {
namespace {

constexpr char16_t kMask = u'\uFFFD';

// ECMAScript's WhiteSpace and LineTerminator, as the inside of a class.
// (PCRE2's \v would be a class of its own, so the vertical tab is spelt.)
const QString& spaceClassBody() {
  static const QString body = QStringLiteral(
      "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
  return body;
}

QString ecmaPattern(const QString& pattern) {
  QString out;
  bool inClass = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (c == u'\\' && i + 1 < pattern.size()) {
      const QChar next = pattern.at(++i);
      if (next == u's') {
        out += inClass ? spaceClassBody() : QStringLiteral("[") + spaceClassBody() + QStringLiteral("]");
      } else {
        out += c;
        out += next;
      }
    } else if (inClass) {
      if (c == u']') inClass = false;
      out += c;
    } else if (c == u'[') {
      inClass = true;
      out += c;
    } else if (c == u'$') {
      out += QStringLiteral("\\z");
    } else {
      out += c;
    }
  }
  return out;
}

struct EcmaRegex {
  QRegularExpression re;
  bool ignoreCase = false;
};

EcmaRegex compile(const char16_t* pattern, bool ignoreCase) {
  EcmaRegex r{QRegularExpression(ecmaPattern(QString::fromUtf16(pattern)),
                                 ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                            : QRegularExpression::NoPatternOption),
              ignoreCase};
  r.re.optimize();
  Q_ASSERT(r.re.isValid());
  return r;
}

const EcmaRegex& processorPrefix() {
  static const EcmaRegex r = compile(u"^(?:sq|tst|pp|paypal|gsq|sp)\\s*\\*\\s*", true);
  return r;
}
const EcmaRegex& bankNoisePrefix() {
  static const EcmaRegex r = compile(
      u"^(?:(?:pos|debit|checkcard|check\\s+card|purchase|recurring|visa|mc|ach|authorized\\s+on)\\b[\\s\\-:]*)+",
      true);
  return r;
}
const EcmaRegex& cardMask() {
  static const EcmaRegex r = compile(u"(?:^|\\s)(?:x{2,}|\\*+)[\\s\\-]*\\d{2,4}\\b", true);
  return r;
}
const EcmaRegex& cardWords() {
  static const EcmaRegex r = compile(
      u"\\bcard\\s*(?:ending|end|no\\.?|number|#)?\\s*(?:in\\s*)?[x*]*\\d{2,4}\\b|\\bending\\s*(?:in\\s*)?\\d{2,4}\\b",
      true);
  return r;
}
const EcmaRegex& labelledRef() {
  static const EcmaRegex r = compile(
      u"\\b(?:ref(?:erence)?|conf(?:irmation)?|trace|auth(?:orization)?|txn|trans(?:action)?|id)\\s*"
      u"(?:no\\.?|number|#|:)?\\s*[\\w\\-]*\\d[\\w\\-]*",
      true);
  return r;
}
const EcmaRegex& hashRef() {
  static const EcmaRegex r = compile(u"#\\s*[\\w\\-]*\\d[\\w\\-]*", false);
  return r;
}
const EcmaRegex& dateNumeric() {
  static const EcmaRegex r = compile(
      u"\\b\\d{1,2}[/.\\-]\\d{1,2}(?:[/.\\-]\\d{2,4})?\\b|\\b\\d{4}[/.\\-]\\d{1,2}[/.\\-]\\d{1,2}\\b", false);
  return r;
}
const EcmaRegex& dateMonthName() {
  static const EcmaRegex r = compile(
      u"\\b(?:\\d{1,2}\\s*(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|"
      u"sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\b|(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|"
      u"apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|"
      u"dec(?:ember)?)\\s*\\d{1,2}\\b)",
      true);
  return r;
}
const EcmaRegex& edgePunct() {
  static const EcmaRegex r = compile(u"^[\\s\\-\u2013\u2014_,;:/*#.]+|[\\s\\-\u2013\u2014_,;:/*#.]+$", false);
  return r;
}

bool masked(char16_t unit, bool ignoreCase) {
  return QChar::isSurrogate(unit) || (ignoreCase && (unit == u'\u017F' || unit == u'\u212A'));
}

// The text itself, or a copy of the same length whose lone surrogates (and,
// for a caseless pattern, the two letters that PCRE2 folds to ASCII) are
// U+FFFD, which no pattern matches.
QString subjectFor(const QString& text, bool ignoreCase) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && !masked(text.at(i).unicode(), ignoreCase)) ++i;
  if (i == n) return text;
  QString copy = text;
  for (; i < n; ++i) {
    const char16_t unit = copy.at(i).unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(copy.at(i + 1).unicode())) {
      ++i;  // a proper pair is one character to both engines
    } else if (masked(unit, ignoreCase)) {
      copy[i] = QChar(kMask);
    }
  }
  return copy;
}

// Every match (or only the first) replaced, as String.replace does.
QString replaceMatches(const QString& text, const EcmaRegex& pattern, QStringView with, bool all = true) {
  const QString subject = subjectFor(text, pattern.ignoreCase);
  QRegularExpressionMatchIterator it = pattern.re.globalMatch(subject);
  if (!it.hasNext()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype done = 0;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(done, m.capturedStart() - done);
    out += with;
    done = m.capturedEnd();
    if (!all) break;
  }
  out += QStringView(text).mid(done);
  return out;
}

int asciiDigits(const QString& token) {
  int count = 0;
  for (const QChar c : token) {
    if (c >= u'0' && c <= u'9') ++count;
  }
  return count;
}

bool isNoiseNumber(const QString& token) {
  const int digits = asciiDigits(token);
  return digits >= 5 || (digits >= 4 && digits == token.size());
}

bool isRegionCode(const QString& token) {
  return token.size() == 2 && token.at(0) >= u'A' && token.at(0) <= u'Z' && token.at(1) >= u'A' &&
         token.at(1) <= u'Z';
}

}  // namespace

QString toString(PayeeTidyReason reason) {
  switch (reason) {
    case PayeeTidyReason::unchanged: return QStringLiteral("PayeeTidyReason.unchanged");
    case PayeeTidyReason::normalized: return QStringLiteral("PayeeTidyReason.normalized");
    case PayeeTidyReason::rule: return QStringLiteral("PayeeTidyReason.rule");
  }
  return {};
}

QString normalizePayeeName(const QString& name, bool dropRegionCode) {
  const QString collapsed = internal::collapseTidySpace(name);
  // The processor prefix is looked for once, before the bank words, so one
  // that follows them stays.
  QString text = replaceMatches(collapsed, processorPrefix(), {}, false);
  text = replaceMatches(text, bankNoisePrefix(), {}, false);
  for (const EcmaRegex* noise :
       {&cardMask(), &cardWords(), &labelledRef(), &hashRef(), &dateNumeric(), &dateMonthName()}) {
    text = replaceMatches(text, *noise, u" ");
  }
  QStringList tokens = internal::splitTidySpace(text);
  tokens.removeIf(isNoiseNumber);
  if (dropRegionCode && tokens.size() >= 3 && isRegionCode(tokens.back())) tokens.removeLast();
  text = replaceMatches(tokens.join(u' '), edgePunct(), {});
  text = internal::collapseTidySpace(text);
  return text.isEmpty() ? collapsed : text;
}

QString payeeGroupKey(const QString& text) { return internal::squeezeKeyRuns(text.toLower()); }

namespace internal {

bool isTidySpace(char16_t unit) {
  switch (unit) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return unit >= 0x2000 && unit <= 0x200A;
  }
}

QString trimTidySpace(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTidySpace(text.at(begin).unicode())) ++begin;
  while (end > begin && isTidySpace(text.at(end - 1).unicode())) --end;
  return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

// A loop over the same set as the pattern \s+ would match: the hottest step.
QString collapseTidySpace(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool gap = false;
  for (const QChar c : text) {
    if (isTidySpace(c.unicode())) {
      gap = true;
      continue;
    }
    if (gap && !out.isEmpty()) out += u' ';
    gap = false;
    out += c;
  }
  return out;
}

QStringList splitTidySpace(const QString& text) {
  QStringList pieces;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i <= n; ++i) {
    if (i == n || isTidySpace(text.at(i).unicode())) {
      if (i > start) pieces.append(text.mid(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

QString squeezeKeyRuns(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool gap = false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool kept = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0xC0 && u <= 0x24F);
    if (!kept) {
      gap = true;
      continue;
    }
    if (gap && !out.isEmpty()) out += u' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace internal
}  // namespace pv
