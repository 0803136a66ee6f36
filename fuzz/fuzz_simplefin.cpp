// The SimpleFIN texts: the setup token, the claim's answer, the access URL
// and the accounts answer, and the bank feed account map. Each fails only as
// it says: the token, the claim's answer and the access URL with their one
// fixed sentence (never the URL), the answer with SimpleFinAnswerError, the
// map with a format error or Error. What they give holds what they promise:
// allowed URLs, a request URL without credentials, valid dates, a map that
// reads back as itself. The header bytes are not used.
#include <QDate>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "import/feeds/bank_feed_account_map.h"
#include "import/feeds/simplefin_answer.h"

namespace {

using pv::BankFeedFormatError;
using pv::SimpleFinTransport;

template <class Call>
void refusedOnlyWith(const QString& sentence, const QString& text, Call call) {
  try {
    call();
  } catch (const BankFeedFormatError& error) {
    pv::fuzz::check(error.message() == sentence, "refused with another sentence", text);
  }
}

void checkToken(const QString& text) {
  for (const SimpleFinTransport transport : {SimpleFinTransport::httpsOnly, SimpleFinTransport::allowLoopbackHttp}) {
    refusedOnlyWith(pv::kSimpleFinTokenRefused, text, [&] {
      const QUrl url = pv::decodeSimpleFinSetupToken(text, transport);
      pv::fuzz::check(pv::simpleFinUrlAllowed(url, transport), "a token gave a URL that is not allowed", text);
    });
  }
}

void checkClaimAnswer(const QByteArray& bytes, const QString& text) {
  refusedOnlyWith(pv::kSimpleFinNoAccessUrl, text, [&] {
    const QString url = pv::checkedSimpleFinAccessUrl(bytes, SimpleFinTransport::httpsOnly);
    pv::fuzz::check(!url.isEmpty() && url.contains(u'@') && url == url.trimmed(), "an unusable access URL passed",
                    text);
  });
}

void checkAccessUrl(const QString& text) {
  refusedOnlyWith(pv::kSimpleFinBadAccessUrl, text, [&] {
    const pv::SimpleFinRequest request = pv::simpleFinAccountsRequest(text, SimpleFinTransport::httpsOnly);
    pv::fuzz::check(request.url.isValid() && request.url.scheme() == u"https", "a request URL that is not https",
                    text);
    pv::fuzz::check(request.url.userInfo().isEmpty(), "the request URL carries credentials", text);
    pv::fuzz::check(request.url.query() == u"version=2", "another query than version=2", text);
    pv::fuzz::check(request.url.path(QUrl::FullyEncoded).endsWith(u"/accounts"), "a path without /accounts", text);
    pv::fuzz::check(request.authorization.startsWith("Basic "), "no Basic authorisation", text);
  });
}

void checkAnswer(const QByteArray& bytes, const QString& text) {
  const QDate today(2026, 5, 4);
  try {
    const pv::BankFeedFetchResult result =
        pv::mapSimpleFinAnswer(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), today);
    for (const pv::BankFeedAccount& account : result.accounts) {
      for (const pv::TransactionInfo& info : account.transactions) {
        pv::fuzz::check(info.date.isValid(), "a transaction without a valid date", text);
        pv::fuzz::check(info.category.isEmpty() && info.checkNumber.isEmpty() && !info.isTransfer &&
                            info.splits.isEmpty(),
                        "a field the feed does not fill is set", text);
      }
    }
  } catch (const pv::SimpleFinAnswerError&) {
  }
}

void checkAccountMap(const QString& text) {
  try {
    const pv::BankFeedAccountMap map = pv::parseBankFeedAccountMap(text);
    pv::fuzz::check(pv::parseBankFeedAccountMap(pv::bankFeedAccountMapText(map)) == map,
                    "a map that does not read back as itself", text);
  } catch (const pv::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    checkToken(in.text);
    checkClaimAnswer(in.bytes, in.text);
    checkAccessUrl(in.text);
    checkAnswer(in.bytes, in.text);
    checkAccountMap(in.text);
  });
  return 0;
}
