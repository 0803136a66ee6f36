#include "cloud/auth/kept_sign_in.h"

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace pv {
namespace {

constexpr int kVersion = 1;

}  // namespace

QString keptSignInText(const KeptSignIn& kept) {
  OrderedJson value = OrderedJson::object();
  value["v"] = kVersion;
  value["uid"] = kept.uid.toStdString();
  if (kept.email) value["email"] = kept.email->toStdString();
  value["emailVerified"] = kept.emailVerified;
  OrderedJson providers = OrderedJson::array();
  for (const QString& id : kept.providerIds) providers.push_back(id.toStdString());
  value["providerIds"] = std::move(providers);
  value["refreshToken"] = kept.refreshToken.toStdString();
  return QString::fromStdString(dumpJson(value, -1, JsonBadUtf8::Replace));
}

std::optional<KeptSignIn> readKeptSignIn(const QString& text) {
  const nlohmann::json value = parseJson(text.toStdString());
  if (!value.is_object()) return std::nullopt;
  const auto version = value.find("v");
  if (version == value.end() || !version->is_number_integer() || version->get<int>() != kVersion) return std::nullopt;
  const auto textOf = [&](const char* name) -> std::optional<QString> {
    const auto found = value.find(name);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
  };
  KeptSignIn kept;
  const std::optional<QString> uid = textOf("uid");
  const std::optional<QString> refresh = textOf("refreshToken");
  if (!uid || uid->isEmpty() || !refresh || refresh->isEmpty()) return std::nullopt;
  kept.uid = *uid;
  kept.refreshToken = *refresh;
  kept.email = textOf("email");
  const auto verified = value.find("emailVerified");
  kept.emailVerified = verified != value.end() && verified->is_boolean() && verified->get<bool>();
  if (const auto providers = value.find("providerIds"); providers != value.end() && providers->is_array()) {
    for (const nlohmann::json& id : *providers) {
      if (!id.is_string()) continue;
      const QString provider = QString::fromStdString(id.get<std::string>());
      if (!provider.isEmpty() && !kept.providerIds.contains(provider)) kept.providerIds << provider;
    }
  }
  return kept;
}

}  // namespace pv
