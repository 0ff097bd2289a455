#include "app/secrets/credential.hpp"

#include <array>
#include <map>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace tov::secrets {
namespace {

constexpr std::array<std::string_view, 5> k_known_keys = {"kind", "token", "client_id", "client_secret",
                                                          "refresh_token"};

bool known(std::string_view key) {
  for (auto k : k_known_keys)
    if (k == key)
      return true;
  return false;
}

// A known key's value: its text when it was a string, nothing otherwise.
using Fields = std::map<std::string, std::optional<std::string>, std::less<>>;

std::optional<Fields> read_fields(std::string_view text) {
  json::Tape tape = json::Tape::parse(text);
  json::Reader reader(tape);
  if (!reader.begin_object("a sign-in record"))
    return std::nullopt;
  Fields fields;
  for (;;) {
    auto key = reader.next_key();
    if (!key)
      return std::nullopt;
    if (!*key)
      break;
    std::string name(**key);
    if (!known(name)) {
      if (!reader.skip_value())
        return std::nullopt;
      continue;
    }
    // Which of two values counts would be a guess.
    if (fields.contains(name))
      return std::nullopt;
    if (reader.peek() == json::Next::string) {
      auto value = reader.read_string();
      if (!value)
        return std::nullopt;
      fields.emplace(std::move(name), std::string(*value));
    } else {
      if (!reader.skip_value())
        return std::nullopt;
      fields.emplace(std::move(name), std::nullopt);
    }
  }
  if (!reader.finish())
    return std::nullopt;
  return fields;
}

std::optional<std::string> text_of(const Fields& fields, std::string_view key) {
  auto found = fields.find(key);
  if (found == fields.end())
    return std::nullopt;
  return found->second;
}

} // namespace

std::string credential_text(const Credential& credential) {
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  if (const auto* token = std::get_if<Token>(&credential)) {
    writer.key("kind");
    writer.string("token");
    writer.key("token");
    writer.string(token->token);
  } else {
    const auto& oauth = std::get<Oauth>(credential);
    writer.key("kind");
    writer.string("oauth");
    writer.key("client_id");
    writer.string(oauth.client_id);
    writer.key("client_secret");
    writer.string(oauth.client_secret);
    writer.key("refresh_token");
    writer.string(oauth.refresh_token);
  }
  writer.end_object();
  auto text = std::move(writer).finish();
  // Only a text that is not UTF-8 fails; such a credential has no JSON form.
  return text ? std::move(*text) : std::string();
}

std::optional<Credential> read_credential(std::string_view text) {
  auto fields = read_fields(text);
  if (!fields)
    return std::nullopt;
  auto kind = text_of(*fields, "kind");
  if (!kind)
    return std::nullopt;
  if (*kind == "token") {
    auto token = text_of(*fields, "token");
    if (!token)
      return std::nullopt;
    return Credential(Token{std::move(*token)});
  }
  if (*kind == "oauth") {
    auto client_id = text_of(*fields, "client_id");
    auto client_secret = text_of(*fields, "client_secret");
    auto refresh_token = text_of(*fields, "refresh_token");
    if (!client_id || !client_secret || !refresh_token)
      return std::nullopt;
    return Credential(Oauth{std::move(*client_id), std::move(*client_secret), std::move(*refresh_token)});
  }
  return std::nullopt;
}

std::optional<DebridSignIn> credential_from_value(const DebridAccount& account) {
  auto credential = read_credential(account.secret);
  if (!credential)
    return std::nullopt;
  return DebridSignIn{std::move(*credential), account.id, account.service};
}

} // namespace tov::secrets
