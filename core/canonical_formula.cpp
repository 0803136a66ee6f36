#include "core/canonical_formula.h"

#include "core/internal/amount_reading.h"

namespace pv {

namespace {

bool isCanonicalDigit(QChar c) { return c >= u'0' && c <= u'9'; }

AmountFormulaParse parseCanonical(const QString& canonical) {
  const CanonicalAmountReader reader;
  return parseAmountFormula(canonical, reader, true, false);
}

// Each quoted part becomes "" so that only the arithmetic is looked at.
QString blankQuotedParts(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'"', i);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'"', open + 1);
    if (close < 0) {
      out += QStringView(text).mid(i);
      break;
    }
    out += QStringView(text).mid(i, open - i);
    out += QStringLiteral("\"\"");
    i = close + 1;
  }
  return out;
}

// \d,\d or \d\.\d{3}(?!\d): a comma between digits, or a point before exactly
// three digits, which could each be a decimal mark or a group mark.
bool hasUnclearNumber(QStringView s) {
  const qsizetype n = s.size();
  for (qsizetype i = 0; i + 2 < n; ++i) {
    if (!isCanonicalDigit(s[i])) continue;
    if (s[i + 1] == u',' && isCanonicalDigit(s[i + 2])) return true;
    if (s[i + 1] == u'.' && i + 4 < n && isCanonicalDigit(s[i + 2]) && isCanonicalDigit(s[i + 3]) &&
        isCanonicalDigit(s[i + 4]) &&
        (i + 5 >= n || !isCanonicalDigit(s[i + 5]))) {
      return true;
    }
  }
  return false;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The tree with matching calls renamed; `changed` tells whether any was.
AmountNodePtr renamed(const AmountNodePtr& node, const QString& oldLower, const QString& newName, bool& changed) {
  if (const auto* b = node->as<AmountBinary>()) {
    return AmountNode::make(AmountBinary{b->op, renamed(b->left, oldLower, newName, changed),
                                         renamed(b->right, oldLower, newName, changed)});
  }
  if (const auto* n = node->as<AmountNegation>()) {
    return AmountNode::make(AmountNegation{renamed(n->operand, oldLower, newName, changed)});
  }
  if (const auto* g = node->as<AmountGroup>()) {
    return AmountNode::make(AmountGroup{renamed(g->inner, oldLower, newName, changed)});
  }
  if (const auto* c = node->as<AmountCall>()) {
    AmountCall call = *c;
    if (call.day != nullptr) call.day = renamed(call.day, oldLower, newName, changed);
    if (call.account.toLower() == oldLower) {
      call.account = newName;
      changed = true;
    }
    return AmountNode::make(std::move(call));
  }
  return node;
}

}  // namespace

std::optional<Decimal> CanonicalAmountReader::read(QStringView token) const {
  if (token.contains(u',')) return std::nullopt;
  return Decimal::parse(token);
}

std::optional<AmountAmbiguity> CanonicalAmountReader::ambiguity(QStringView /*token*/) const { return std::nullopt; }

CanonicalFormula canonicalAmountFormula(const QString& typed, const AmountDateCheck& dateCheck,
                                        const NumberMarks& marks, std::optional<int> decimalPlaces) {
  if (typed.trimmed().isEmpty()) return {};
  const FieldTokenReader reader(marks, decimalPlaces);
  const AmountFormulaParse parsed = parseAmountFormula(typed, reader, marks.decimal != u",", true, dateCheck);
  if (const auto* fault = std::get_if<AmountFormulaFault>(&parsed)) {
    return CanonicalFormula{fault->fault, std::nullopt, fault->text};
  }
  const AmountNode& tree = *std::get<AmountNodePtr>(parsed);
  if (!amountNodeHasCall(tree)) return {};
  QString text = printAmountNode(tree);
  if (text.size() > kMaxAmountFormulaLength) {
    return CanonicalFormula{AmountExpressionFault::notCalculable, std::nullopt, std::nullopt};
  }
  return CanonicalFormula{std::nullopt, std::move(text), std::nullopt};
}

AmountExpressionResult evaluateCanonicalFormula(const QString& canonical, int places,
                                                AmountFunctionResolver* resolver) {
  const AmountFormulaParse parsed = parseCanonical(canonical);
  if (const auto* fault = std::get_if<AmountFormulaFault>(&parsed)) return *fault;
  return evaluateAmountNode(*std::get<AmountNodePtr>(parsed), places, resolver);
}

std::optional<QString> formulaTextForField(const QString& canonical, const NumberMarks& marks) {
  const AmountFormulaParse parsed = parseCanonical(canonical);
  const auto* tree = std::get_if<AmountNodePtr>(&parsed);
  if (tree == nullptr) return std::nullopt;
  if (marks.decimal == u",") return printAmountNode(**tree, {QStringLiteral(","), QStringLiteral(";")});
  return printAmountNode(**tree);
}

std::optional<QString> canonicalFormulaOfBrackelText(const QString& legacy) {
  const QString blanked = blankQuotedParts(legacy);
  const bool semicolons = blanked.contains(u';');
  if (!semicolons && hasUnclearNumber(blanked)) return std::nullopt;
  const NumberMarks marks = semicolons ? NumberMarks{QStringLiteral(","), QStringLiteral(".")} : NumberMarks{};
  return canonicalAmountFormula(legacy, isoDayOrNull, marks).text;
}

std::optional<QString> renameAccountInFormula(const QString& canonical, const QString& oldName,
                                              const QString& newName) {
  if (newName.contains(u'"')) return std::nullopt;
  const AmountFormulaParse parsed = parseCanonical(canonical);
  const auto* tree = std::get_if<AmountNodePtr>(&parsed);
  if (tree == nullptr) return std::nullopt;
  bool changed = false;
  const AmountNodePtr rebuilt = renamed(*tree, oldName.toLower(), newName, changed);
  if (!changed) return std::nullopt;
  return printAmountNode(*rebuilt);
}

std::optional<QString> isoDayOrNull(const QString& text) {
  QString t = text.trimmed();
  if (t.size() != 10 || t[4] != u'-' || t[7] != u'-') return std::nullopt;
  for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isCanonicalDigit(t[i])) return std::nullopt;
  }
  const int year = QStringView(t).left(4).toInt();
  const int month = QStringView(t).mid(5, 2).toInt();
  const int day = QStringView(t).mid(8, 2).toInt();
  // The proleptic Gregorian calendar, year 0 included.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return t;
}

}  // namespace pv
