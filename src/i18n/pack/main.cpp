// Packs the translation catalogs into the program at build time:
//   translations_pack OUT_STREAM OUT_INDEX [CATALOG.tsv...]
// Each catalog's language code is its file name without ".tsv". The stream
// is the catalogs one after another, Brotli-compressed; the index has one
// "code start end" line per catalog (byte offsets in the unpacked text).
// A catalog that is not valid UTF-8 stops the build.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <unicode/utf8.h>

namespace {

bool valid_utf8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0)
      return false;
  }
  return true;
}

bool write(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: translations_pack OUT_STREAM OUT_INDEX [CATALOG.tsv...]\n");
    return 2;
  }
  std::string text;
  std::string index;
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path file = argv[i];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "translations_pack: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string catalog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!valid_utf8(catalog)) {
      std::fprintf(stderr, "translations_pack: %s is not valid UTF-8\n", argv[i]);
      return 1;
    }
    const std::size_t start = text.size();
    text += catalog;
    index += file.stem().string() + " " + std::to_string(start) + " " + std::to_string(text.size()) + "\n";
  }
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t packed_size = packed.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &packed_size,
                             packed.data())) {
    std::fprintf(stderr, "translations_pack: compression failed\n");
    return 1;
  }
  if (!write(argv[1], packed.data(), packed_size) || !write(argv[2], index.data(), index.size())) {
    std::fprintf(stderr, "translations_pack: cannot write the output\n");
    return 1;
  }
  return 0;
}
