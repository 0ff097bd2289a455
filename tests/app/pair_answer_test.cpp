// The pairing answer: which addresses it offers, the code it makes, and the
// QR code drawn in text that the console prints.
#include <optional>

#include <gtest/gtest.h>

#include "app/core/requests/pair_answer.hpp"

namespace tov::app {
namespace {

constexpr const char* k_remote_off =
    R"j({"error":"the remote control isn't listening (Options → Remote)","code":"remote-off"})j";

class FakeRemote : public PairingRemote {
public:
  explicit FakeRemote(std::vector<std::string> urls) : urls_(std::move(urls)) {}
  std::vector<std::string> urls() const override { return urls_; }
  std::string new_pairing_code() override {
    ++codes_made;
    return codes_made == 1 ? "12345678" : "87654321";
  }
  std::optional<ipc::BurntCode> burnt_code() const override { return burnt; }
  int codes_made = 0;
  std::optional<ipc::BurntCode> burnt;

private:
  std::vector<std::string> urls_;
};

// The characters of each line (code points; the blocks are three bytes).
std::vector<std::u32string> lines_of(const std::string& drawing) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < drawing.size();) {
    unsigned char c = static_cast<unsigned char>(drawing[i]);
    if (c == '\n') {
      lines.emplace_back();
      ++i;
    } else if (c < 0x80) {
      lines.back() += c;
      ++i;
    } else {
      lines.back() += (char32_t(c & 0x0f) << 12) | (char32_t(drawing[i + 1] & 0x3f) << 6) |
                      char32_t(drawing[i + 2] & 0x3f);
      i += 3;
    }
  }
  EXPECT_TRUE(lines.back().empty()) << "the last line ends with a line feed";
  lines.pop_back();
  return lines;
}

std::string json_text(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

TEST(PairAnswer, OffersThePublicAddressFirstAndDrawsItsCode) {
  FakeRemote remote({"https://127.0.0.1:7000/", "https://[::1]:7000/"});
  std::string public_url = "https://dl.example.org";
  auto drawing = qr_drawing(public_url + "#pair=12345678");
  ASSERT_TRUE(drawing);
  EXPECT_EQ(pair_answer(&remote, public_url),
            R"j({"code":"12345678","minutes":10,"urls":["https://dl.example.org","https://127.0.0.1:7000/",)j"
            R"j("https://[::1]:7000/"],"qr":")j" +
                json_text(*drawing) + "\"}");
  // A second request makes a new code, which replaces the first.
  std::string second = pair_answer(&remote, std::nullopt);
  EXPECT_NE(second.find(R"("code":"87654321")"), std::string::npos) << second;
  EXPECT_NE(second.find(R"("urls":["https://127.0.0.1:7000/","https://[::1]:7000/"])"), std::string::npos);
  EXPECT_EQ(remote.codes_made, 2);
  // A code that wrong guesses used up is named in the answer that replaces it.
  remote.burnt = ipc::BurntCode{20, 4};
  std::string third = pair_answer(&remote, std::nullopt);
  EXPECT_TRUE(third.ends_with(R"(","burnt":{"guesses":20,"addresses":4}})")) << third;
}

TEST(PairAnswer, NoListeningServerIsRemoteOffAndMakesNoCode) {
  FakeRemote silent({});
  EXPECT_EQ(pair_answer(nullptr, "https://dl.example.org"), k_remote_off);
  EXPECT_EQ(pair_answer(&silent, "https://dl.example.org"), k_remote_off);
  EXPECT_EQ(silent.codes_made, 0);
}

TEST(PairAnswer, OnlyAnHttpsPublicAddressIsTaken) {
  struct Case {
    const char* value;
    std::optional<std::string> taken;
  };
  const Case cases[] = {
      {"  https://dl.example.org/ \n", "https://dl.example.org/"},
      {"https://", "https://"},
      {"http://dl.example.org", std::nullopt},
      {"https:/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(public_remote_url(c.value), c.taken) << c.value;
}

TEST(PairAnswer, TheDrawingInvertsTheModulesWithinAQuietBorder) {
  // One byte fits the smallest symbol: 21 modules, 25 with the border.
  auto drawing = qr_drawing("a");
  ASSERT_TRUE(drawing);
  auto lines = lines_of(*drawing);
  ASSERT_EQ(lines.size(), 13u);
  for (const auto& line : lines)
    EXPECT_EQ(line.size(), 25u);
  const std::u32string light_pair(25, U'\u2588'); // two light rows: inked
  EXPECT_EQ(lines[0], light_pair);
  EXPECT_EQ(lines[12], light_pair);
  // Rows 0 and 1 of the top-left finder: dark on columns 0 to 6 of row 0,
  // light inside on row 1, so dark-over-light draws the lower half block.
  EXPECT_EQ(lines[1].substr(0, 9), U"\u2588\u2588 \u2584\u2584\u2584\u2584\u2584 ");
  // Row 20 is the bottom finder's dark edge over the light border (row 21).
  EXPECT_EQ(lines[11].substr(0, 9), U"\u2588\u2588\u2584\u2584\u2584\u2584\u2584\u2584\u2584");
}

} // namespace
} // namespace tov::app
