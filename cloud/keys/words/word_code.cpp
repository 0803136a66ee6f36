#include "cloud/keys/words/word_code.h"

#include <QStringList>

#include <algorithm>

#include "cloud/keys/words/bip39_words.h"

namespace pv {
namespace {

constexpr qsizetype kShortestCompletedToken = 4;

QString completed(const QString& token) {
  if (token.size() < kShortestCompletedToken || bip39WordIndex(token) >= 0) return token;
  const QStringList& words = bip39EnglishWords();
  // The words that start with the token follow one another from its place.
  auto found = std::lower_bound(words.cbegin(), words.cend(), token);
  if (found == words.cend() || !found->startsWith(token)) return token;
  const auto next = found + 1;
  if (next != words.cend() && next->startsWith(token)) return token;
  return *found;
}

}  // namespace

QString normalizeWordCode(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  bool pendingSpace = false;
  for (const QChar c : lower) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
      if (pendingSpace && !out.isEmpty()) out += QLatin1Char(' ');
      pendingSpace = false;
      out += c;
    } else {
      pendingSpace = true;
    }
  }
  return out;
}

QString completeWordCode(const QString& normalized) {
  if (normalized.isEmpty()) return normalized;
  QStringList tokens = normalized.split(QLatin1Char(' '));
  for (QString& token : tokens) token = completed(token);
  return tokens.join(QLatin1Char(' '));
}

bool wordCodesMatch(const QString& expected, const QString& typed) {
  return completeWordCode(normalizeWordCode(typed)) == normalizeWordCode(expected);
}

QList<WordCodeToken> tokenizeWordCode(const QString& normalized) {
  QList<WordCodeToken> tokens;
  if (normalized.isEmpty()) return tokens;
  const QStringList words = completeWordCode(normalized).split(QLatin1Char(' '));
  tokens.reserve(words.size());
  for (const QString& word : words) tokens.append({word, bip39WordIndex(word) >= 0});
  return tokens;
}

}  // namespace pv
