// A loopback fake of the maker's cloud functions, served by cpp-httplib on
// 127.0.0.1 (a free port) on its own threads. Each function is a route with
// a script of answers; the last one repeats. Like the real host it takes
// POST only (405 otherwise) and answers 404 with a JSON error for a path
// that has no function. A route may instead answer by a function of the
// call. Every call is recorded. A held answer waits until the next
// releaseHeld() after its call arrived, or the fake's end: slower than any
// time-out. Safe from any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pv::testing {

class FakeCloudFunctions {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool held = false;
  };
  struct Call {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    [[nodiscard]] std::string header(const std::string& lowerName) const;
  };

  // The account service's cancellation of a two-step reset request.
  static constexpr const char* kTwoStepResetCancelPath = "/account/two-step-reset/cancel";
  // The partition key grant functions.
  static constexpr const char* kSpkGrantCreatePath = "/SpkGrantCreate";
  static constexpr const char* kSpkGrantRevokePath = "/SpkGrantRevoke";
  // The bank aggregator's functions.
  static constexpr const char* kPlaidCreateLinkTokenPath = "/PlaidCreateLinkToken";
  static constexpr const char* kPlaidUnlinkPath = "/PlaidUnlink";
  // The end of every sign-in of the caller.
  static constexpr const char* kSignOutEverywherePath = "/SignOutEverywhere";

  // Port 0 picks a free one.
  explicit FakeCloudFunctions(int port = 0);
  ~FakeCloudFunctions();
  FakeCloudFunctions(const FakeCloudFunctions&) = delete;
  FakeCloudFunctions& operator=(const FakeCloudFunctions&) = delete;

  [[nodiscard]] QUrl url(const std::string& path) const;
  // Replaces the function's script.
  void script(const std::string& path, std::vector<Answer> answers);
  // Answers the path's calls while it has no script.
  using Handler = std::function<Answer(const Call&)>;
  void serve(const std::string& path, Handler handler);
  // "/CreateInviteLink" as the maker's function answers it: 401 without a
  // bearer token that `userOfToken` knows, 400 for a body without a
  // "groupId" text, 403 when `mayInvite` (group id, uid) refuses, else 200
  // with a fresh claim token (base64, so "+" and "/" occur) and its expiry.
  void serveCreateInviteLink(std::function<std::optional<std::string>(const std::string& token)> userOfToken,
                             std::function<bool(const std::string& groupId, const std::string& uid)> mayInvite);
  // "/LinkMember" as the maker's function answers it: 401 without a bearer
  // token that `userOfToken` knows, 400 for a body without a "token" text,
  // 404 for a token it never minted, 410 for one already claimed, else the
  // token is used up, `addMember` (group id, uid, display name, which is
  // empty when the body has none) gives the group's name (empty: none
  // given) and the answer is 200 with the group, the uid as member and the
  // name.
  void serveLinkMember(
      std::function<std::optional<std::string>(const std::string& token)> userOfToken,
      std::function<std::string(const std::string& groupId, const std::string& uid, const std::string& displayName)>
          addMember);
  // Makes `token` claimable as an invitation to `groupId`.
  void addClaimToken(const std::string& token, const std::string& groupId);
  // "/SpkGrantCreate" and "/SpkGrantRevoke": 401 without a bearer token
  // that `acceptsToken` takes, 400 for a body whose keys are not those of
  // the function in their order (optional keys only where they may stand),
  // else the next answer of the function's grant script (the last repeats;
  // 200 "{}" when it has none).
  void serveSpkGrants(std::function<bool(const std::string& token)> acceptsToken);
  void scriptSpkGrant(const std::string& path, std::vector<Answer> answers);
  // Told the path and body of each grant call answered 200, before the
  // answer goes out, as the maker's functions apply a change to the store
  // before they answer. Called on the fake's thread.
  void onSpkGrantCommitted(std::function<void(const std::string& path, const std::string& body)> committed);
  // "/PlaidCreateLinkToken" and "/PlaidUnlink": 401 without a bearer token
  // that `userOfToken` knows, 400 for a body that is not the function's
  // (a JSON object; create: "institutionId" text, then "escrowPublicKey"
  // (Base64 of 32 bytes) and "accountKeyVersion" (an integer of at least 1)
  // together, each optional, in that order and nothing else; unlink: only
  // a non-empty "itemId" text), else the next answer of the function's
  // script (the last repeats). Without one: create answers 200 with a fresh
  // link token and a hosted page under this fake, after `minted` (uid, link
  // token) when given; unlink answers 200 "{}".
  void servePlaid(std::function<std::optional<std::string>(const std::string& token)> userOfToken,
                  std::function<void(const std::string& uid, const std::string& linkToken)> minted = {});
  void scriptPlaid(const std::string& path, std::vector<Answer> answers);
  // The claim tokens it minted ("pvsplit_" and base64), in order.
  [[nodiscard]] std::vector<std::string> mintedTokens() const;
  // The cancel answer of each outcome: "paused", "none", "too_late",
  // "signInRequired" (401), "tooManyTries" (429), "failed" (500) and
  // "silent" (held).
  [[nodiscard]] static Answer twoStepResetCancelAnswer(const std::string& outcome);
  [[nodiscard]] int port() const noexcept { return port_; }
  // Every call that reached the path, in order.
  [[nodiscard]] std::vector<Call> calls(const std::string& path) const;
  // Answers the calls held so far; later held answers wait again.
  void releaseHeld();
  // Stops answering: further calls find the port closed. Not restartable.
  void stop();

 private:
  void answer(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t releases_ = 0;  // releaseHeld() calls so far
  bool stopping_ = false;
  // Waits, with `lock` held on mutex_, until the next release or the end.
  void waitForRelease(std::unique_lock<std::mutex>& lock);
  struct Route {
    std::vector<Answer> answers;
    std::size_t next = 0;
  };
  std::map<std::string, Route> routes_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, Route> grantScripts_;
  std::function<void(const std::string&, const std::string&)> grantCommitted_;
  std::map<std::string, Route> plaidScripts_;
  std::vector<std::string> minted_;
  std::map<std::string, std::string> claimGroups_;  // claim token to group id
  std::map<std::string, bool> claimed_;
  std::vector<Call> calls_;
};

}  // namespace pv::testing
