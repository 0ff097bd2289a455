/*
 * Builds the JSON answer to a pairing request, including a QR code drawn with block characters.
 * pair_answer takes the remote's addresses, puts a public one in front, asks for a new code and
 * has qr_drawing draw the first address with that code attached. Failures of the drawing or the
 * JSON give an empty string, while a remote that isn't listening gives an error answer.
 */
#include "app/core/requests/pair_answer.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <qrencode.h>

#include "app/core/actions/add.hpp"
#include "base/white_space.hpp"
#include "ipc/pair_answer.hpp"

namespace tov::app {
namespace {

struct FreeQr {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrPtr = std::unique_ptr<QRcode, FreeQr>;

QrPtr encode(const std::string& payload, int version, QRecLevel level) {
  return QrPtr(QRcode_encodeString(payload.c_str(), version, level, QR_MODE_8, 1));
}

} // namespace

std::optional<std::string> public_remote_url() {
  const char* value = std::getenv("TOV_REMOTE_URL");
  return value ? public_remote_url(value) : std::nullopt;
}

std::optional<std::string> public_remote_url(std::string_view configured) {
  std::string_view url = text::trim(configured);
  if (url.size() < 8 || !url.starts_with("https://"))
    return std::nullopt;
  return std::string(url);
}

std::expected<std::string, std::string> qr_drawing(std::string_view payload) {
  std::string text(payload);
  // Version 0 lets the library pick the smallest symbol that holds the text.
  QrPtr code = encode(text, 0, QR_ECLEVEL_L);
  if (!code)
    return std::unexpected(std::string("the QR code could not be made: ") + std::strerror(errno));
  // The strongest correction that still fits the smallest symbol.
  for (QRecLevel level : {QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H}) {
    // The version is only a minimum to the library, which moves to a larger symbol when the text
    // doesn't fit; hence the comparison below.
    QrPtr stronger = encode(text, code->version, level);
    if (!stronger || stronger->version != code->version)
      break;
    code = std::move(stronger);
  }
  const int n = code->width;
  auto dark = [&](int x, int y) {
    // Positions outside the symbol count as light, which produces the border. The lowest bit of a
    // module's byte is its colour.
    return x >= 0 && y >= 0 && x < n && y < n && (code->data[y * n + x] & 1) != 0;
  };
  std::string drawing;
  // Each line covers rows y and y + 1. A symbol 21 modules wide gives y = -2, 0, ... 22, so 13
  // lines of 25 characters.
  for (int y = -2; y < n + 2; y += 2) {
    for (int x = -2; x <= n + 1; ++x) {
      bool top = dark(x, y);
      bool below = dark(x, y + 1);
      // Inverted, for a console with light text on a dark background.
      drawing += top && below ? " " : top ? "\u2584" : below ? "\u2580" : "\u2588";
    }
    drawing += '\n';
  }
  return drawing;
}

std::string pair_answer(PairingRemote* remote, const std::optional<std::string>& public_url) {
  std::vector<std::string> urls = remote ? remote->urls() : std::vector<std::string>{};
  if (urls.empty())
    return error_answer("remote-off", "the remote control isn't listening (Options → Remote)");
  // A public address alone is never offered.
  if (public_url)
    urls.insert(urls.begin(), *public_url);
  ipc::PairAnswer answer;
  // Read before the next call, which replaces the code this tells about.
  answer.burnt = remote->burnt_code();
  answer.code = remote->new_pairing_code();
  answer.minutes = k_pairing_minutes;
  // A browser keeps the part after "#" to itself, so the code isn't sent with the page request.
  auto drawing = qr_drawing(urls.front() + "#pair=" + answer.code);
  if (!drawing)
    return std::string();
  answer.qr = std::move(*drawing);
  answer.urls = std::move(urls);
  auto text = json::write(answer, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

} // namespace tov::app
