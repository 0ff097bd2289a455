#pragma once
// An environment variable set (or removed) for a test's scope and given back
// afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace tov::test {

class EnvGuard {
public:
  // With no value the variable is removed for the scope.
  EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvGuard(const char* name, const char* value)
      : EnvGuard(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

} // namespace tov::test
