// The document of 300,000 exchange-rate rows that the rate benchmarks share:
// 30 currencies (two of them second rows of a code: "eur" and " usd"), each
// other currency against the dollar (id 1), both directions in turn, one
// row a day, and a few typed keys. Made once per program, outside the
// timings, in a temporary folder removed at exit.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <array>

#include "bench/bench_services.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"

namespace pv::bench {

inline constexpr int kRateCurrencies = 30;
inline constexpr int kRateRows = 300'000;
inline constexpr qint64 kRateFirstDay = 946720800;  // 2000-01-01 at 10:00 UTC

// The codes of the currencies 1 to 30, in id order.
inline constexpr std::array<const char*, kRateCurrencies> kRateCodes = {
    "USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK", "DKK", "PLN", "CZK", "HUF", "MXN",
    "BRL", "ARS", "CLP", "COP", "ZAR", "INR", "CNY", "HKD", "SGD", "KRW", "TRY", "ILS", "THB", "eur", " usd"};

struct RateDocument {
  QTemporaryDir folder;
  QString path;
};

[[nodiscard]] inline const RateDocument& rateDocument() {
  static RateDocument made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("rates.pvdb"));
    BenchServices services;
    auto db = openBenchDocument(made.path, false, services);
    db->run<void>([](Connection& c) {
        c.execute("BEGIN");
        Statement currency = c.prepare("INSERT INTO currencies (id, code, name) VALUES (?1, ?2, ?2)");
        for (int i = 0; i < kRateCurrencies; ++i) {
          currency.bind(1, SqlValue(qint64{i + 1}));
          currency.bind(2, SqlValue(QString::fromLatin1(kRateCodes[static_cast<std::size_t>(i)])));
          currency.run();
          currency.reset();
        }
        Statement rate = c.prepare(
            "INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)");
        for (int i = 0; i < kRateRows; ++i) {
          const qint64 other = 2 + i % (kRateCurrencies - 1);
          const int step = i / (kRateCurrencies - 1);
          const bool fromBase = step % 2 == 0;
          rate.bind(1, SqlValue(qint64{i + 1}));
          rate.bind(2, SqlValue(fromBase ? qint64{1} : other));
          rate.bind(3, SqlValue(fromBase ? other : qint64{1}));
          rate.bind(4, SqlValue(kRateFirstDay + qint64{step} * 86400));
          rate.bind(5, SqlValue(QStringLiteral("%1.%2").arg(1 + i % 7).arg(i % 9973)));
          rate.bind(6, SqlValue(QStringLiteral("r%1").arg(i)));
          rate.run();
          rate.reset();
        }
        c.execute("INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', "
                  "'[\"1:2:2000-01-01\",\"3:1:2000-01-02\",\"1:5:2000-01-03\"]')");
        c.execute("COMMIT");
      }).waitForFinished();
    db->close().waitForFinished();
    return true;
  }();
  (void)filled;
  return made;
}

}  // namespace pv::bench
