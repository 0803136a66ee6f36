#include "market/api_keys.h"

namespace pv {
namespace {

template <class Keys>
auto& keyField(Keys& keys, ApiKeyField field) {
  switch (field) {
    case ApiKeyField::finnhub: return keys.finnhub;
    case ApiKeyField::alphaVantage: return keys.alphaVantage;
    case ApiKeyField::twelveData: return keys.twelveData;
    case ApiKeyField::fmp: return keys.fmp;
    case ApiKeyField::alpacaKeyId: return keys.alpacaKeyId;
    case ApiKeyField::alpacaSecret: return keys.alpacaSecret;
    case ApiKeyField::polygon: return keys.polygon;
    case ApiKeyField::eodhd: return keys.eodhd;
    case ApiKeyField::tiingo: return keys.tiingo;
    case ApiKeyField::marketstack: return keys.marketstack;
  }
  return keys.finnhub;
}

}  // namespace

QString apiKeyItemName(ApiKeyField field) {
  switch (field) {
    case ApiKeyField::finnhub: return QStringLiteral("investments.finnhubApiKey");
    case ApiKeyField::alphaVantage: return QStringLiteral("investments.alphaVantageApiKey");
    case ApiKeyField::twelveData: return QStringLiteral("investments.twelveDataApiKey");
    case ApiKeyField::fmp: return QStringLiteral("investments.fmpApiKey");
    case ApiKeyField::alpacaKeyId: return QStringLiteral("investments.alpacaKeyId");
    case ApiKeyField::alpacaSecret: return QStringLiteral("investments.alpacaSecret");
    case ApiKeyField::polygon: return QStringLiteral("investments.polygonApiKey");
    case ApiKeyField::eodhd: return QStringLiteral("investments.eodhdApiKey");
    case ApiKeyField::tiingo: return QStringLiteral("investments.tiingoApiKey");
    case ApiKeyField::marketstack: return QStringLiteral("investments.marketstackApiKey");
  }
  return {};
}

const QString& ApiKeys::get(ApiKeyField field) const {
  return keyField(*this, field);
}

ApiKeys ApiKeys::copyWith(ApiKeyField field, QString text) const {
  ApiKeys copy = *this;
  keyField(copy, field) = std::move(text);
  return copy;
}

}  // namespace pv
