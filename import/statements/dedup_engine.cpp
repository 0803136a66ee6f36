#include "import/statements/dedup_engine.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pv {
namespace {

constexpr qint64 kDaysApart = 2;
constexpr qint64 kDaysApartByCheck = 14;

}  // namespace

QString normalizedPayee(const QString& payee) {
  QString out;
  out.reserve(payee.size());
  for (const QChar c : payee.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) out.append(c);
  }
  return out;
}

namespace {

bool normalizedCompatible(const QString& a, const QString& b) {
  return a.isEmpty() || b.isEmpty() || a.contains(b) || b.contains(a);
}

}  // namespace

bool payeesCompatible(const QString& statementPayee, const QString& storedPayee) {
  return normalizedCompatible(normalizedPayee(statementPayee), normalizedPayee(storedPayee));
}

int statementTypeCode(const TransactionInfo& info) {
  if (info.isTransfer) return 3;
  return info.amount.isNegative() ? 2 : 1;
}

bool isIncomingTransfer(const TransactionInfo& info) { return info.isTransfer && info.amount.signum() > 0; }

DedupEngine::DedupEngine(std::vector<ExistingTransaction> existing) : existing_(std::move(existing)) {
  normalizedPayees_.reserve(existing_.size());
  for (std::size_t i = 0; i < existing_.size(); ++i) {
    const ExistingTransaction& row = existing_[i];
    normalizedPayees_.push_back(normalizedPayee(row.payeeName));
    // A row without a calendar day is never near any date.
    if (!row.date.isValid()) continue;
    index_[Key{row.amount, row.type, row.type == 3 && row.incoming}][row.date.toJulianDay()].push_back(i);
  }
}

DedupResult DedupEngine::check(const TransactionInfo& info) {
  const auto found = index_.find(Key{info.amount.abs(), statementTypeCode(info), isIncomingTransfer(info)});
  if (found == index_.end() || !info.date.isValid()) return kNotDuplicate;
  Days& days = found->second;
  const bool hasNumber = !info.checkNumber.isEmpty();
  const bool hasFitid = !info.fitId.isEmpty();
  const qint64 day = info.date.toJulianDay();
  const qint64 widest = hasNumber ? kDaysApartByCheck : kDaysApart;
  QString payee;  // normalised on first need
  bool payeeReady = false;

  std::size_t best = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t>* bestBucket = nullptr;
  for (qint64 d = day - widest; d <= day + widest; ++d) {
    const auto bucket = days.find(d);
    if (bucket == days.end()) continue;
    const qint64 distance = d > day ? d - day : day - d;
    for (const std::size_t position : bucket->second) {
      if (position >= best) break;  // ascending: no earlier one follows
      const ExistingTransaction& row = existing_[position];
      const bool bothNumbered = hasNumber && !row.number.isEmpty();
      if (distance > (bothNumbered ? kDaysApartByCheck : kDaysApart)) continue;
      if (bothNumbered && row.number.compare(info.checkNumber, Qt::CaseInsensitive) != 0) continue;
      if (hasFitid && !row.fitid.isEmpty() && row.fitid != info.fitId) continue;
      if (!payeeReady) {
        payee = normalizedPayee(info.payee);
        payeeReady = true;
      }
      if (!normalizedCompatible(payee, normalizedPayees_[position])) continue;
      best = position;
      bestBucket = &bucket->second;
      break;
    }
  }
  if (bestBucket == nullptr) return kNotDuplicate;

  bestBucket->erase(std::find(bestBucket->begin(), bestBucket->end(), best));
  const ExistingTransaction& match = existing_[best];
  const bool settled = match.state == 1 || match.state == 2 || match.state == 3;
  return DedupResult{.isDuplicate = true,
                     .matchedId = match.id,
                     .upgradeId = settled ? std::nullopt : std::optional<qint64>(match.id)};
}

}  // namespace pv
