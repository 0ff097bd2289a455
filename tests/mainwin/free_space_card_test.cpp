// The design-system shell's "Transfers" card in a real native window under
// Xvfb, with a real engine: while the side column shows, its "Free space"
// row has a worker measure the downloads' drive and wake the window with
// the answer, so the row tells the free bytes instead of "-"; a window too
// narrow for the column asks the drive nothing. The pictures are kept as
// test output.
#include <atomic>
#include <chrono>
#include <mutex>

#include "app/core/health/free_space.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "panels_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tov::main_window {
namespace {

using namespace std::chrono_literals;

class FreeSpaceCard : public test::PanelWindow {
protected:
  int width() const override { return 1100; }
  int height() const override { return 720; }
  void SetUp() override {
    test::PanelWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    app_->downloads_dir = downloads_.path();
    app_->wake = [this] { ++woken_; };
    look("oressa", false);
    pointer(-1, -1);
  }
  void TearDown() override {
    app_.reset();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    test::PanelWindow::TearDown();
  }
  void cards_frame(float right) {
    frame([&] { (void)draw_shell_cards(*app_, state_, {0, 0, right, float(height())}); });
  }
  bool asked() {
    std::lock_guard lock(app_->free_space->mutex);
    return app_->free_space->refreshed.has_value();
  }
  // Kept as test output.
  static void keep(const text::RgbaImage& image, const std::string& name) {
    const std::filesystem::path out = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, image)) << out;
  }
  std::optional<std::uint64_t> bytes() {
    std::lock_guard lock(app_->free_space->mutex);
    return app_->free_space->bytes;
  }

  tov::test::TempDir downloads_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
  std::atomic<int> woken_{0};
  ShellCardsState state_;
};

TEST_F(FreeSpaceCard, TheShownCardHasTheDriveMeasuredAndTheWindowWoken) {
  // Too narrow for the side column: nothing shows the value, nothing asks.
  for (int i = 0; i < 6; ++i)
    cards_frame(859);
  EXPECT_FALSE(asked());
  keep(last_, "free_space_card_narrow");

  const int woken_before = woken_;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!bytes() && std::chrono::steady_clock::now() < give_up)
    cards_frame(1100);
  ASSERT_TRUE(bytes()) << "the card never had the drive measured";
  EXPECT_GT(*bytes(), 0u);
  EXPECT_GT(woken_, woken_before) << "the answer did not wake the window";
  for (int i = 0; i < 3; ++i)
    cards_frame(1100);
  keep(last_, "free_space_card_measured");
}

} // namespace
} // namespace tov::main_window
