#include "cloud/keys/words/bip39_words.h"

#include <QFile>

#include <algorithm>

#include "core/error.h"

namespace pv {
namespace {

QStringList readWords() {
  QFile file(QStringLiteral(":/cloud/keys/bip39_english.txt"));
  if (!file.open(QIODevice::ReadOnly)) throw Error("the BIP-39 word list resource is missing");
  QStringList words;
  words.reserve(kBip39WordCount);
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    words.append(QString::fromLatin1(line));
  }
  if (words.size() != kBip39WordCount || !std::is_sorted(words.cbegin(), words.cend()))
    throw Error("the BIP-39 word list resource is damaged");
  return words;
}

}  // namespace

const QStringList& bip39EnglishWords() {
  static const QStringList words = readWords();
  return words;
}

int bip39WordIndex(QStringView word) {
  const QStringList& words = bip39EnglishWords();
  const auto found = std::lower_bound(words.cbegin(), words.cend(), word,
                                      [](const QString& a, QStringView b) { return QStringView(a) < b; });
  if (found == words.cend() || *found != word) return -1;
  return static_cast<int>(found - words.cbegin());
}

}  // namespace pv
