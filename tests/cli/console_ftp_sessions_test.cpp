// A console download of many segments over FTP, against pyftpdlib on
// 127.0.0.1: each connection logs in once, and the segments after its first
// go on over the same session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "console.hpp"
#include "support/ftp_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;

std::size_t count_lines_starting(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (text.substr(at, end - at).starts_with(word))
      ++count;
    at = end + 1;
  }
  return count;
}

TEST(ConsoleFtpSessions, SegmentsAfterAConnectionsFirstGoOnOverItsSession) {
  test::TempDir dir;
  test::PyFtpd server(dir.path() / "ftp", {.user = "ann", .password = "pw"});
  const std::string content = test::random_bytes(48 * 1024 * 1024, 7);
  std::ofstream(server.root() / "large.bin", std::ios::binary) << content;
  ASSERT_TRUE(server.start()) << server.output();

  Console get({"get", fmt::format("ftp://ann:pw@127.0.0.1:{}/large.bin", server.port()), "-c", "4", "-o",
               dir.path().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  EXPECT_TRUE(test::read_file(dir.path() / "large.bin") == content) << "wrong bytes";

  const std::string commands = server.commands();
  const std::size_t logins = count_lines_starting(commands, "USER ");
  const std::size_t transfers = count_lines_starting(commands, "RETR ");
  ASSERT_GT(transfers, 4u) << "the download took no more segments than connections:\n" << commands;
  // The connections' own logins, and one for the first look at the file.
  EXPECT_LE(logins, 5u) << transfers << " transfers:\n" << commands;
}

} // namespace
} // namespace tov::cli
