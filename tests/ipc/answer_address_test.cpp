#include "ipc/answer_address.hpp"

#include <gtest/gtest.h>

namespace tov::ipc {
namespace {

TEST(AnswerAddressTest, PasswordsNeverLeave) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"ftp://user:secret@ftp.example.org/pub/f.iso", "ftp://user@ftp.example.org/pub/f.iso"},
      {"https://a:b@example.org:8443/x?q#f", "https://a@example.org:8443/x?q#f"},
      {"https://example.org/a@b", "https://example.org/a@b"},
      {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
      {"ftp://user:se cret@[bad/f", "ftp://[bad/f"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address_for_answer(c.address), c.shown) << c.address;
}

} // namespace
} // namespace tov::ipc
