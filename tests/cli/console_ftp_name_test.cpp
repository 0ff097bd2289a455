// The name an FTP download is saved under, as the console's `get` gives it
// against pyftpdlib on 127.0.0.1: the file's own name, without the transfer
// type an address may carry after ";type=".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "console.hpp"
#include "support/ftp_servers.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleFtpName, AnAddressesTransferTypeIsNoPartOfTheSavedName) {
  test::TempDir dir;
  test::PyFtpd server(dir.path() / "ftp");
  fs::create_directories(server.root() / "dir");
  const std::string content(100 * 1024, 'q');
  std::ofstream(server.root() / "dir" / "a b.bin", std::ios::binary) << content;
  ASSERT_TRUE(server.start()) << server.output();
  const char* paths[] = {"/dir/a%20b.bin", "/dir/a%20b.bin;type=i", "/dir/a%20b.bin;type=a"};
  int index = 0;
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const fs::path folder = dir.path() / std::to_string(++index);
    fs::create_directories(folder);
    Console get({"get", fmt::format("ftp://127.0.0.1:{}{}", server.port(), path), "-o", folder.string()});
    ASSERT_EQ(get.wait(), 0) << get.err();
    EXPECT_EQ(test::read_file(folder / "a b.bin"), content);
    EXPECT_NE(get.out().find("\nsaved " + (folder / "a b.bin").string() + " "), std::string::npos)
        << get.out();
  }
}

} // namespace
} // namespace tov::cli
