#include "i18n/translations.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <brotli/decode.h>

#include "base/json_writer.hpp"
#include "translation_catalogs.hpp"

namespace tov::i18n {
namespace {

constexpr std::size_t k_read_buffer = 64 * 1024;

#ifdef TOV_TEST_CATALOGS
// A test build's window tests add languages the tree has no catalog for (a
// right-to-left one): every "<code>.tsv" of the folder TOV_TEST_CATALOGS
// names joins the built-in catalogs.
void add_test_catalogs(std::vector<BuiltInCatalog>& catalogs) {
  const char* folder = std::getenv("TOV_TEST_CATALOGS");
  if (folder == nullptr || *folder == '\0')
    return;
  static std::deque<std::string> texts; // the catalogs' slices point into these for the run
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".tsv")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    catalogs.push_back({entry.path().stem().string(), texts.back()});
  }
}
#endif

struct DecoderFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::expected<std::string, std::string> decompress(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder)
    return std::unexpected(std::string("no memory for the decoder"));
  std::string out;
  std::array<std::uint8_t, k_read_buffer> buffer{};
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0)
        return std::unexpected(std::string("bytes after the end of the stream"));
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR)
      return std::unexpected(std::string(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return std::unexpected(std::string("the stream ends early"));
    // NEEDS_MORE_OUTPUT: the next round reads on into a fresh buffer.
  }
}

// A place in valid UTF-8 text where a character starts, or its end.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

std::vector<BuiltInCatalog> read_table(std::string_view text, std::string_view index) {
  std::vector<BuiltInCatalog> catalogs;
  while (!index.empty()) {
    const std::size_t end_of_line = index.find('\n');
    std::string_view line = index.substr(0, end_of_line);
    index = end_of_line == std::string_view::npos ? std::string_view() : index.substr(end_of_line + 1);
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos)
      continue;
    const std::string_view code = line.substr(0, first);
    const std::string_view start_text = line.substr(first + 1, second - first - 1);
    const std::string_view end_text = line.substr(second + 1);
    std::size_t start = 0;
    std::size_t end = 0;
    const auto a = std::from_chars(start_text.data(), start_text.data() + start_text.size(), start);
    const auto b = std::from_chars(end_text.data(), end_text.data() + end_text.size(), end);
    if (a.ec != std::errc() || a.ptr != start_text.data() + start_text.size() || b.ec != std::errc() ||
        b.ptr != end_text.data() + end_text.size())
      continue;
    if (code.empty() || start > end || !on_boundary(text, start) || !on_boundary(text, end))
      continue;
    catalogs.push_back({std::string(code), text.substr(start, end - start)});
  }
  return catalogs;
}

} // namespace

std::expected<UnpackedCatalogs, std::string> unpack_catalogs(std::span<const unsigned char> stream,
                                                             std::string_view index) {
  auto text = decompress(stream);
  if (!text)
    return std::unexpected(text.error());
  if (!json::is_valid_utf8(*text))
    return std::unexpected(std::string("the catalogs are not valid UTF-8"));
  UnpackedCatalogs unpacked;
  unpacked.text = std::make_shared<const std::string>(std::move(*text));
  unpacked.catalogs = read_table(*unpacked.text, index);
  return unpacked;
}

const std::vector<BuiltInCatalog>& load_translations() {
  static const UnpackedCatalogs unpacked = [] {
    std::span<const unsigned char> stream;
    std::string_view index;
    for (const embed::File& file : built_in_catalog_files()) {
      if (file.path == "catalogs.br")
        stream = file.bytes;
      else if (file.path == "catalogs.index")
        index = std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    }
    auto result = unpack_catalogs(stream, index);
    if (!result) {
      std::fprintf(stderr, "translations: unpacking failed (%s)\n", result.error().c_str());
      return UnpackedCatalogs{};
    }
#ifdef TOV_TEST_CATALOGS
    add_test_catalogs(result->catalogs);
#endif
    return std::move(*result);
  }();
  return unpacked.catalogs;
}

std::vector<LanguageSource> language_sources(const std::vector<BuiltInCatalog>& catalogs) {
  std::vector<LanguageSource> sources;
  sources.reserve(catalogs.size());
  for (const BuiltInCatalog& catalog : catalogs)
    sources.push_back({catalog.code, nullptr, {}, std::string(catalog.text)});
  return sources;
}

} // namespace tov::i18n
