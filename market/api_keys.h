// The user's keys for the market-data services that need one: an immutable
// value, every field empty when no key is set. Each field lives in the
// keychain under its item name, which older documents also used as a
// setting key. Never printed: the fields are secrets.
#pragma once

#include <QString>

#include <array>

namespace pv {

enum class ApiKeyField {
  finnhub,
  alphaVantage,
  twelveData,
  fmp,
  alpacaKeyId,
  alpacaSecret,
  polygon,
  eodhd,
  tiingo,
  marketstack,
};

// Every field, in the order a load reads them.
inline constexpr std::array<ApiKeyField, 10> kApiKeyFields = {
    ApiKeyField::finnhub, ApiKeyField::alphaVantage, ApiKeyField::twelveData, ApiKeyField::fmp,
    ApiKeyField::alpacaKeyId, ApiKeyField::alpacaSecret, ApiKeyField::polygon, ApiKeyField::eodhd,
    ApiKeyField::tiingo, ApiKeyField::marketstack};

// The keychain item's name, also the older document setting's key
// ("investments.finnhubApiKey", ...).
[[nodiscard]] QString apiKeyItemName(ApiKeyField field);

struct ApiKeys {
  QString finnhub;
  QString alphaVantage;
  QString twelveData;
  QString fmp;
  QString alpacaKeyId;
  QString alpacaSecret;
  QString polygon;
  QString eodhd;
  QString tiingo;
  QString marketstack;

  [[nodiscard]] const QString& get(ApiKeyField field) const;
  // A copy with that one field replaced.
  [[nodiscard]] ApiKeys copyWith(ApiKeyField field, QString text) const;
  friend bool operator==(const ApiKeys&, const ApiKeys&) = default;
};

}  // namespace pv
