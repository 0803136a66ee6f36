#include "market/internal/service_answers.h"

namespace pv::market {
namespace {

const Json& requireObject(const Json& body) {
  if (!body.is_object()) throw MalformedAnswer("the answer is not an object");
  return body;
}

// The first element of a list member, or none when it is absent or empty.
const Json* firstOf(const Json* list) {
  if (list == nullptr || list->is_null()) return nullptr;
  if (!list->is_array()) throw MalformedAnswer("a list member of another type");
  return list->empty() ? nullptr : &list->front();
}

Decimal orZero(std::optional<Decimal> value) {
  return value ? std::move(*value) : Decimal();
}

// The quote of a price with a change worked out against `reference`: zero
// when the reference is absent.
std::optional<Quote> againstReference(std::optional<Decimal> price, std::optional<Decimal> reference,
                                      std::optional<Decimal> open) {
  if (!price) return std::nullopt;
  Decimal change = reference ? *price - *reference : Decimal();
  return Quote(*price, std::move(change), orZero(std::move(open)));
}

bool isText(const Json* value, const char* text) {
  return value != nullptr && value->is_string() && value->get<std::string>() == text;
}

}  // namespace

std::optional<Json> yahooChartMeta(const Json& body) {
  const Json* chart = member(body, "chart");
  const Json* result = chart != nullptr ? member(*chart, "result") : nullptr;
  if (result == nullptr || !result->is_array() || result->empty()) return std::nullopt;
  const Json* meta = member(result->front(), "meta");
  if (meta == nullptr || !meta->is_object()) return std::nullopt;
  return *meta;
}

std::optional<Quote> readYahooMeta(const Json& meta) {
  std::optional<Decimal> price = num(member(meta, "regularMarketPrice"));
  if (!price || price->isZero()) return std::nullopt;
  std::optional<Decimal> previous = num(member(meta, "previousClose"));
  if (!previous) previous = num(member(meta, "chartPreviousClose"));
  return againstReference(std::move(price), std::move(previous), num(member(meta, "regularMarketOpen")));
}

std::optional<Quote> readFinnhub(const Json& body) {
  requireObject(body);
  std::optional<Decimal> price = num(member(body, "c"));
  if (!price || price->isZero()) return std::nullopt;
  return Quote(*price, orZero(num(member(body, "d"))), orZero(num(member(body, "o"))));
}

std::optional<Quote> readAlphaVantage(const Json& body) {
  requireObject(body);
  const Json* quote = member(body, "Global Quote");
  if (quote == nullptr || quote->is_null()) return std::nullopt;
  if (!quote->is_object()) throw MalformedAnswer("\"Global Quote\" is not an object");
  if (quote->empty()) return std::nullopt;
  for (const char* name : {"03. high", "04. low", "08. previous close"}) requireText(*quote, name);
  std::optional<Decimal> price = numStr(member(*quote, "05. price"));
  std::optional<Decimal> change = numStr(member(*quote, "09. change"));
  std::optional<Decimal> open = numStr(member(*quote, "02. open"));
  if (!price) return std::nullopt;
  return Quote(*price, orZero(std::move(change)), orZero(std::move(open)));
}

std::optional<Quote> readTwelveData(const Json& body) {
  requireObject(body);
  if (isText(member(body, "status"), "error") || member(body, "code") != nullptr) return std::nullopt;
  for (const char* name : {"high", "low", "previous_close", "volume"}) requireText(body, name);
  std::optional<Decimal> price = numStr(member(body, "close"));
  std::optional<Decimal> change = numStr(member(body, "change"));
  std::optional<Decimal> open = numStr(member(body, "open"));
  if (!price) return std::nullopt;
  return Quote(*price, orZero(std::move(change)), orZero(std::move(open)));
}

std::optional<Quote> readFmp(const Json& body) {
  if (!body.is_array() || body.empty()) return std::nullopt;
  const Json& first = body.front();
  requireNumber(first, "volume");
  std::optional<Decimal> price = num(member(first, "price"));
  if (!price) return std::nullopt;
  return Quote(*price, orZero(num(member(first, "change"))));
}

std::optional<Quote> readAlpaca(const Json& body) {
  requireObject(body);
  const Json* trade = member(body, "trade");
  if (trade == nullptr || trade->is_null()) return std::nullopt;
  std::optional<Decimal> price = num(member(*trade, "p"));
  if (!price) return std::nullopt;
  return Quote(*price);
}

std::optional<Quote> readPolygon(const Json& body) {
  requireObject(body);
  const Json* first = firstOf(member(body, "results"));
  if (first == nullptr) return std::nullopt;
  requireNumber(*first, "v");
  std::optional<Decimal> open = num(member(*first, "o"));
  return againstReference(num(member(*first, "c")), open, open);
}

std::optional<Quote> readEodhd(const Json& body) {
  requireObject(body);
  if (isText(member(body, "code"), "NA") || isText(member(body, "close"), "NA")) return std::nullopt;
  requireNumber(body, "volume");
  std::optional<Decimal> price = num(member(body, "close"));
  if (!price) return std::nullopt;
  return Quote(*price, orZero(num(member(body, "change"))), orZero(num(member(body, "open"))));
}

std::optional<Quote> readTiingo(const Json& body) {
  if (!body.is_array() || body.empty()) return std::nullopt;
  const Json& first = body.front();
  requireNumber(first, "volume");
  std::optional<Decimal> price = num(member(first, "last"));
  if (!price) price = num(member(first, "tngoLast"));
  return againstReference(std::move(price), num(member(first, "prevClose")), num(member(first, "open")));
}

std::optional<Quote> readMarketstack(const Json& body) {
  requireObject(body);
  const Json* first = firstOf(member(body, "data"));
  if (first == nullptr) return std::nullopt;
  requireNumber(*first, "volume");
  std::optional<Decimal> open = num(member(*first, "open"));
  return againstReference(num(member(*first, "close")), open, open);
}

std::vector<SymbolMatch> readMatches(const Json& body, const MatchMembers& members) {
  requireObject(body);
  const Json* list = member(body, members.list);
  if (list == nullptr || !list->is_array()) throw MalformedAnswer("no list of matches");
  std::vector<SymbolMatch> matches;
  for (const Json& element : *list) {
    if (!element.is_object()) throw MalformedAnswer("a match is not an object");
    const Json* symbol = member(element, members.symbol);
    if (symbol == nullptr) continue;
    if (!symbol->is_string()) throw MalformedAnswer("a symbol is not a text");
    SymbolMatch match;
    match.symbol = QString::fromStdString(symbol->get<std::string>());
    const Json* name = member(element, members.name);
    match.name = optionalText(element, (name == nullptr || name->is_null()) && members.fallbackName != nullptr
                                           ? members.fallbackName
                                           : members.name);
    if (members.exchange != nullptr) match.exchange = optionalText(element, members.exchange);
    match.type = optionalText(element, members.type);
    matches.push_back(std::move(match));
  }
  return matches;
}

}  // namespace pv::market
