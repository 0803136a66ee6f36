// Amount formulas, by recursive descent. Only U+0020 separates tokens.
//
//   expression := term (("+" | "-" | "−") term)*          left-associative
//   term       := unary (("*" | "/") unary)*              left-associative
//   unary      := ("-" | "−") unary | primary
//   primary    := "(" expression ")" | call | number
//   number     := [0-9.,]+                                read by the token reader
//   call       := "Interest" "(" quoted ")"
//               | "Balance" "(" quoted [sep (quoted | expression)] ")"
//   quoted     := '"' [^"]* '"'                           no escapes
//   sep        := ";" | ","                                "," only when allowed
//
// The text is trimmed and at most 256 characters long. Each expression (the
// whole text, a group, a day argument) and each unary minus nests one level
// deeper; more than 32 levels are refused, so hostile input cannot exhaust
// the stack.
#include "core/amount_expression.h"

#include "core/amount_function.h"
#include "core/rational.h"

namespace pv {

namespace {

constexpr char16_t kTypographicMinus = u'\u2212';

bool sameNode(const AmountNodePtr& a, const AmountNodePtr& b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

bool sameKind(const AmountNumber& x, const AmountNumber& y) { return x.value == y.value; }
bool sameKind(const AmountBinary& x, const AmountBinary& y) {
  return x.op == y.op && sameNode(x.left, y.left) && sameNode(x.right, y.right);
}
bool sameKind(const AmountNegation& x, const AmountNegation& y) { return sameNode(x.operand, y.operand); }
bool sameKind(const AmountGroup& x, const AmountGroup& y) { return sameNode(x.inner, y.inner); }
bool sameKind(const AmountCall& x, const AmountCall& y) {
  return x.name == y.name && x.account == y.account && x.date == y.date && sameNode(x.day, y.day);
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isNumberChar(QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; }

AmountFormulaFault notCalculable() { return AmountFormulaFault{}; }

class Parser {
 public:
  Parser(QStringView text, const AmountTokenReader& reader, bool commaSeparates, bool refusesAmbiguity,
         const AmountDateCheck& canonicalDate)
      : s_(text),
        reader_(reader),
        commaSeparates_(commaSeparates),
        refusesAmbiguity_(refusesAmbiguity),
        canonicalDate_(canonicalDate) {}

  AmountFormulaParse run() {
    if (s_.isEmpty() || s_.size() > kMaxAmountFormulaLength) return notCalculable();
    AmountNodePtr tree = expression();
    if (tree != nullptr) {
      skipSpaces();
      if (pos_ != s_.size()) fail(notCalculable());
    }
    if (fault_) return *fault_;
    return tree;
  }

 private:
  // Raises the nesting depth for one scope.
  class Deeper {
   public:
    explicit Deeper(Parser& p) : p_(p) { ++p_.depth_; }
    ~Deeper() { --p_.depth_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    [[nodiscard]] bool tooDeep() const { return p_.depth_ > kMaxAmountFormulaDepth; }

   private:
    Parser& p_;
  };

  AmountNodePtr fail(AmountFormulaFault fault) {
    if (!fault_) fault_ = std::move(fault);
    return nullptr;
  }

  void skipSpaces() {
    while (pos_ < s_.size() && s_[pos_] == u' ') ++pos_;
  }

  [[nodiscard]] bool at(char16_t c) const { return pos_ < s_.size() && s_[pos_] == c; }

  bool take(char16_t c) {
    skipSpaces();
    if (!at(c)) return false;
    ++pos_;
    return true;
  }

  AmountNodePtr expression() {
    const Deeper scope(*this);
    if (scope.tooDeep()) return fail(notCalculable());
    AmountNodePtr left = term();
    while (left != nullptr) {
      skipSpaces();
      if (!at(u'+') && !at(u'-') && !at(kTypographicMinus)) break;
      const char op = at(u'+') ? '+' : '-';
      ++pos_;
      AmountNodePtr right = term();
      if (right == nullptr) return nullptr;
      left = AmountNode::make(AmountBinary{op, std::move(left), std::move(right)});
    }
    return left;
  }

  AmountNodePtr term() {
    AmountNodePtr left = unary();
    while (left != nullptr) {
      skipSpaces();
      if (!at(u'*') && !at(u'/')) break;
      const char op = at(u'*') ? '*' : '/';
      ++pos_;
      AmountNodePtr right = unary();
      if (right == nullptr) return nullptr;
      left = AmountNode::make(AmountBinary{op, std::move(left), std::move(right)});
    }
    return left;
  }

  AmountNodePtr unary() {
    skipSpaces();
    if (!at(u'-') && !at(kTypographicMinus)) return primary();
    const Deeper scope(*this);
    if (scope.tooDeep()) return fail(notCalculable());
    ++pos_;
    AmountNodePtr operand = unary();
    if (operand == nullptr) return nullptr;
    return AmountNode::make(AmountNegation{std::move(operand)});
  }

  AmountNodePtr primary() {
    skipSpaces();
    if (at(u'(')) {
      ++pos_;
      AmountNodePtr inner = expression();
      if (inner == nullptr) return nullptr;
      if (!take(u')')) return fail(notCalculable());
      return AmountNode::make(AmountGroup{std::move(inner)});
    }
    if (pos_ < s_.size() && isAsciiLetter(s_[pos_])) return call();
    return number();
  }

  AmountNodePtr number() {
    const qsizetype start = pos_;
    while (pos_ < s_.size() && isNumberChar(s_[pos_])) ++pos_;
    const QStringView token = s_.mid(start, pos_ - start);
    if (token.isEmpty()) return fail(notCalculable());
    if (refusesAmbiguity_) {
      if (std::optional<AmountAmbiguity> ambiguity = reader_.ambiguity(token)) {
        return fail(AmountFormulaFault{AmountExpressionFault::ambiguous, std::nullopt, std::move(ambiguity)});
      }
    }
    std::optional<Decimal> value = reader_.read(token);
    if (!value) return fail(notCalculable());
    return AmountNode::make(AmountNumber{std::move(*value)});
  }

  // The text between double quotes; none when there is no closing quote.
  std::optional<QString> quoted() {
    if (!take(u'"')) return std::nullopt;
    const qsizetype close = s_.indexOf(u'"', pos_);
    if (close < 0) return std::nullopt;
    QString text = s_.mid(pos_, close - pos_).toString();
    pos_ = close + 1;
    return text;
  }

  AmountNodePtr call() {
    const qsizetype start = pos_;
    while (pos_ < s_.size() && isAsciiLetter(s_[pos_])) ++pos_;
    const QStringView word = s_.mid(start, pos_ - start);
    AmountFunctionName name;
    if (word == u"Balance") {
      name = AmountFunctionName::balance;
    } else if (word == u"Interest") {
      name = AmountFunctionName::interest;
    } else {
      return fail(notCalculable());
    }
    if (!take(u'(')) return fail(notCalculable());
    std::optional<QString> account = quoted();
    if (!account) return fail(notCalculable());
    AmountCall node{name, std::move(*account), std::nullopt, nullptr, std::nullopt};

    skipSpaces();
    if (name == AmountFunctionName::balance && (at(u';') || (commaSeparates_ && at(u',')))) {
      ++pos_;
      skipSpaces();
      if (at(u'"')) {
        std::optional<QString> date = quoted();
        if (!date) return fail(notCalculable());
        if (canonicalDate_) {
          std::optional<QString> kept = canonicalDate_(*date);
          if (!kept) return fail(AmountFormulaFault{AmountExpressionFault::badDate, *date, std::nullopt});
          date = std::move(kept);
        }
        node.date = std::move(date);
      } else {
        const qsizetype dayStart = pos_;
        node.day = expression();
        if (node.day == nullptr) return nullptr;
        node.dayText = s_.mid(dayStart, pos_ - dayStart).trimmed().toString();
      }
    }
    if (!take(u')')) return fail(notCalculable());
    return AmountNode::make(std::move(node));
  }

  QStringView s_;
  const AmountTokenReader& reader_;
  bool commaSeparates_;
  bool refusesAmbiguity_;
  const AmountDateCheck& canonicalDate_;
  qsizetype pos_ = 0;
  int depth_ = 0;
  std::optional<AmountFormulaFault> fault_;
};

class Evaluator {
 public:
  explicit Evaluator(AmountFunctionResolver* resolver) : resolver_(resolver) {}

  // None after a fault, which fault() then holds.
  std::optional<Rational> eval(const AmountNode& node) {
    return std::visit([this](const auto& n) { return evalKind(n); }, node.kind());
  }

  [[nodiscard]] const std::optional<AmountFormulaFault>& fault() const { return fault_; }

 private:
  std::optional<Rational> fail(AmountFormulaFault fault) {
    if (!fault_) fault_ = std::move(fault);
    return std::nullopt;
  }

  std::optional<Rational> evalKind(const AmountNumber& n) { return Rational(n.value); }

  std::optional<Rational> evalKind(const AmountBinary& n) {
    std::optional<Rational> left = eval(*n.left);
    if (!left) return std::nullopt;
    std::optional<Rational> right = eval(*n.right);
    if (!right) return std::nullopt;
    switch (n.op) {
      case '+':
        return *left + *right;
      case '-':
        return *left - *right;
      case '*':
        return *left * *right;
      default:
        if (right->isZero()) return fail(notCalculable());
        return *left / *right;
    }
  }

  std::optional<Rational> evalKind(const AmountNegation& n) {
    std::optional<Rational> operand = eval(*n.operand);
    if (!operand) return std::nullopt;
    return -*operand;
  }

  std::optional<Rational> evalKind(const AmountGroup& n) { return eval(*n.inner); }

  std::optional<Rational> evalKind(const AmountCall& n) {
    if (resolver_ == nullptr) return fail(notCalculable());
    if (n.name == AmountFunctionName::interest) return answer(resolver_->interest(n.account));
    std::optional<int> day;
    if (n.day != nullptr) {
      std::optional<Rational> value = eval(*n.day);
      if (!value) return std::nullopt;
      const Decimal whole = value->truncated(0);
      if (Rational(whole) != *value || whole < Decimal(1) || whole > Decimal(31)) {
        return fail(AmountFormulaFault{AmountExpressionFault::badDate,
                                       n.dayText ? *n.dayText : printAmountNode(*n.day), std::nullopt});
      }
      day = static_cast<int>(*whole.toInt64());
    }
    return answer(resolver_->balance(n.account, n.date, day));
  }

  std::optional<Rational> answer(const FunctionAnswer& a) {
    if (const auto* value = std::get_if<FunctionValue>(&a)) return Rational(value->value);
    const auto& fault = std::get<FunctionFault>(a);
    return fail(AmountFormulaFault{fault.fault, fault.text, std::nullopt});
  }

  AmountFunctionResolver* resolver_;
  std::optional<AmountFormulaFault> fault_;
};

void print(const AmountNode& node, const AmountPrintStyle& style, QString& out) {
  if (const auto* n = node.as<AmountNumber>()) {
    QString number = n->value.toString();
    if (style.decimalMark != u".") {
      const qsizetype point = number.indexOf(u'.');
      if (point >= 0) number.replace(point, 1, style.decimalMark);
    }
    out += number;
  } else if (const auto* b = node.as<AmountBinary>()) {
    print(*b->left, style, out);
    out += QLatin1Char(b->op);
    print(*b->right, style, out);
  } else if (const auto* g = node.as<AmountNegation>()) {
    out += u'-';
    print(*g->operand, style, out);
  } else if (const auto* p = node.as<AmountGroup>()) {
    out += u'(';
    print(*p->inner, style, out);
    out += u')';
  } else if (const auto* c = node.as<AmountCall>()) {
    out += amountFunctionNameText(c->name);
    out += QStringLiteral("(\"");
    out += c->account;
    out += u'"';
    if (c->date) {
      out += style.argumentSeparator;
      out += u'"';
      out += *c->date;
      out += u'"';
    } else if (c->day != nullptr) {
      out += style.argumentSeparator;
      print(*c->day, style, out);
    }
    out += u')';
  }
}

}  // namespace

AmountTokenReader::~AmountTokenReader() = default;

bool operator==(const AmountNode& a, const AmountNode& b) {
  if (a.kind_.index() != b.kind_.index()) return false;
  return std::visit(
      [&b](const auto& x) { return sameKind(x, std::get<std::decay_t<decltype(x)>>(b.kind_)); }, a.kind_);
}

QString amountFunctionNameText(AmountFunctionName name) {
  return name == AmountFunctionName::balance ? QStringLiteral("Balance") : QStringLiteral("Interest");
}

QString amountExpressionFaultName(AmountExpressionFault fault) {
  switch (fault) {
    case AmountExpressionFault::notCalculable:
      return QStringLiteral("notCalculable");
    case AmountExpressionFault::ambiguous:
      return QStringLiteral("ambiguous");
    case AmountExpressionFault::unknownAccount:
      return QStringLiteral("unknownAccount");
    case AmountExpressionFault::ambiguousAccountName:
      return QStringLiteral("ambiguousAccountName");
    case AmountExpressionFault::otherCurrency:
      return QStringLiteral("otherCurrency");
    case AmountExpressionFault::badDate:
      return QStringLiteral("badDate");
  }
  return {};
}

AmountFormulaParse parseAmountFormula(const QString& text, const AmountTokenReader& reader,
                                      bool commaSeparatesArguments, bool refusesAmbiguity,
                                      const AmountDateCheck& canonicalDate) {
  const QString trimmed = text.trimmed();
  return Parser(trimmed, reader, commaSeparatesArguments, refusesAmbiguity, canonicalDate).run();
}

AmountExpressionResult evaluateAmountNode(const AmountNode& tree, std::optional<int> places,
                                          AmountFunctionResolver* resolver) {
  Evaluator evaluator(resolver);
  std::optional<Rational> value = evaluator.eval(tree);
  if (!value) return *evaluator.fault();
  return value->rounded(places.value_or(10));
}

AmountExpressionResult evaluateAmountExpression(const QString& text, const AmountTokenReader& reader,
                                                bool commaSeparatesArguments, std::optional<int> places,
                                                AmountFunctionResolver* resolver, bool refusesAmbiguity) {
  AmountFormulaParse parsed = parseAmountFormula(text, reader, commaSeparatesArguments, refusesAmbiguity);
  if (auto* fault = std::get_if<AmountFormulaFault>(&parsed)) return std::move(*fault);
  return evaluateAmountNode(*std::get<AmountNodePtr>(parsed), places, resolver);
}

QString printAmountNode(const AmountNode& tree, const AmountPrintStyle& style) {
  QString out;
  print(tree, style, out);
  return out;
}

bool amountNodeHasCall(const AmountNode& tree) {
  if (tree.as<AmountCall>() != nullptr) return true;
  if (const auto* b = tree.as<AmountBinary>()) return amountNodeHasCall(*b->left) || amountNodeHasCall(*b->right);
  if (const auto* n = tree.as<AmountNegation>()) return amountNodeHasCall(*n->operand);
  if (const auto* g = tree.as<AmountGroup>()) return amountNodeHasCall(*g->inner);
  return false;
}

}  // namespace pv
