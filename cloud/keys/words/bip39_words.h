// The BIP-39 English word list of the twelve-word codes, read once from the
// library's resource ":/cloud/keys/bip39_english.txt". Immutable after the
// first call; safe on any thread.
#pragma once

#include <QStringList>
#include <QStringView>

namespace pv {

inline constexpr int kBip39WordCount = 2048;

// The 2048 words in list order, which is also ascending order.
[[nodiscard]] const QStringList& bip39EnglishWords();

// The word's index in the list, or -1.
[[nodiscard]] int bip39WordIndex(QStringView word);

}  // namespace pv
