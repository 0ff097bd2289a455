/*
 * Compares the name with each known setter in turn and calls the matching one on the address,
 * handing its error back to the test. For "search" and "hash" the result is success whatever the
 * value.
 */
#pragma once
// Calls the setter named as in the web-platform-tests data ("protocol",
// "pathname", "search"...) on an address.

#include <expected>
#include <string_view>

#include <gtest/gtest.h>

#include "base/url.hpp"

namespace tov::test {

inline std::expected<void, url::SetError> apply_setter(url::Url& url, std::string_view setter, std::string_view value) {
  if (setter == "protocol")
    return url.set_scheme(value);
  if (setter == "username")
    return url.set_username(value);
  if (setter == "password")
    return url.set_password(value);
  if (setter == "host")
    return url.set_host(value);
  if (setter == "hostname")
    return url.set_hostname(value);
  if (setter == "port")
    return url.set_port(value);
  if (setter == "pathname")
    return url.set_path(value);
  if (setter == "search") {
    url.set_query(value);
    return {};
  }
  if (setter == "hash") {
    url.set_fragment(value);
    return {};
  }
  // Marks the running test as failed without stopping it; the caller still receives a success
  // value.
  ADD_FAILURE() << "unknown setter " << setter;
  return {};
}

} // namespace tov::test
