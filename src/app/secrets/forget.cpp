#include "app/secrets/forget.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/secrets/forms.hpp"
#include "app/secrets/sign_in_store.hpp"

namespace tov::secrets {

ForgetOutcome forget_all_sign_ins(CredentialStore& backend, std::string_view service, std::string_view ns) {
  auto failed = [](const KeychainError& error) {
    if (error.kind() == KeychainErrorKind::no_keychain)
      return ForgetOutcome{0, {}, {}};
    return ForgetOutcome{1, {}, fmt::format("Error: {}\n", error.message())};
  };
  auto listed = backend.list(service, ns);
  if (!listed)
    return failed(listed.error());
  std::size_t removed = 0;
  std::string prefix = fmt::format("{}/", ns);
  for (const std::string& account : *listed) {
    // The keychain matched the namespace already; never trust that alone.
    if (!ns.empty() && !account.starts_with(prefix))
      continue;
    auto done = backend.remove(service, account);
    if (!done)
      return failed(done.error());
    ++removed;
  }
  return ForgetOutcome{0, fmt::format("{} sign-in(s) removed from the keychain\n", removed), {}};
}

int forget_sign_ins_command() {
  auto backend = secret_service_store();
  ForgetOutcome outcome = forget_all_sign_ins(*backend, keychain_service(), "");
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  std::fflush(stdout);
  return outcome.exit_code;
}

} // namespace tov::secrets
