// How a cloud transfer of a debrid service shows in the list: one job whose
// bytes are the files done plus the running file's, whose stretch is its
// whole total, and which downloads while one of its files is on its way.
#include <gtest/gtest.h>

#include "app/core/debrid/debrid_transfers.hpp"
#include "debrid/torrents.hpp"
#include "engine/download/job.hpp"
#include "engine/download/job_shared.hpp"

namespace tov::app {
namespace {

TEST(TransferView, ATransferWithARunningFileDownloads) {
  const url::Url address = url::Url::parse("magnet:?xt=urn:btih:abc").value();
  struct Case {
    const char* name;
    std::uint8_t status;
    bool file_running;
    std::uint8_t shown;
  } cases[] = {
      {"in the cloud", download::k_starting, false, download::k_starting},
      {"a file on its way", download::k_starting, true, download::k_downloading},
      {"ended", download::k_complete, true, download::k_complete},
      {"failed", download::k_failed, false, download::k_failed},
  };
  for (const Case& c : cases) {
    auto shared = std::make_shared<debrid::TransferShared>();
    shared->status = c.status;
    shared->size = 1000;
    shared->done = 300;
    if (c.file_running)
      shared->job = debrid::RunningJob{std::make_shared<download::JobShared>(address), CancelToken{}};
    auto view = transfer_job(shared, address);
    auto copy = view->snapshot();
    ASSERT_TRUE(copy) << c.name;
    EXPECT_EQ(copy->status, c.shown) << c.name;
    EXPECT_EQ(copy->downloaded, 300u) << c.name;
    EXPECT_EQ(copy->size, 1000u) << c.name;
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> whole{{0, 300, 1000}};
    EXPECT_EQ(copy->segments, whole) << c.name;
  }
  // Without a known total there is no stretch to show.
  auto unsized = std::make_shared<debrid::TransferShared>();
  unsized->done = 5;
  EXPECT_TRUE(transfer_job(unsized, address)->snapshot()->segments.empty());
}

} // namespace
} // namespace tov::app
