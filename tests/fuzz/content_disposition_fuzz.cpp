// Content-Disposition headers. Whatever the header holds, the name given is
// one safe file name: UTF-8, not empty, no separator, control or character
// Windows forbids, not "." or "..", no trailing full stop or space, within
// the length limit, and made safe again it stays the same (but for the one
// case the naming rules allow).

#include <string>

#include "base/url.hpp"
#include "base/utf8.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/naming.hpp"
#include "fuzz_check.hpp"

namespace {

using tov::url::Url;

void check_name(const std::string& name) {
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(tov::utf8::is_valid(name));
  for (unsigned char c : name)
    FUZZ_CHECK(c >= 0x20 && c != 0x7f &&
               std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) == std::string_view::npos);
  FUZZ_CHECK(name != "." && name != "..");
  FUZZ_CHECK(!name.ends_with('.') && !name.ends_with(' '));
  // One more for the "_" a device name gets after the cut; such a name is
  // cut again when made safe again, and then stays.
  const bool long_device =
      name.starts_with('_') &&
      (name.size() > tov::naming::k_name_limit || tov::naming::utf16_len(name) > tov::naming::k_name_limit);
  FUZZ_CHECK(name.size() <= tov::naming::k_name_limit + 1);
  const std::string again = tov::naming::safe_file_name(name);
  FUZZ_CHECK(again == name || long_device);
  FUZZ_CHECK(tov::naming::safe_file_name(again) == again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tov::naming;
  static const Url address = *Url::parse("https://example.com/dir/fallback%20name.zip?x=1");
  static const Url bare = *Url::parse("https://example.com/");
  const std::string_view header = tov::fuzz::text_of(data, size);

  for (const auto& [name, value] : disposition_params(header)) {
    FUZZ_CHECK(!name.empty() && name.find('=') == std::string::npos && name.find(';') == std::string::npos);
    FUZZ_CHECK(value.size() <= header.size());
  }
  check_name(file_name_for(header, address, std::nullopt));
  check_name(file_name_for(header, bare, std::nullopt));
  check_name(file_name_for(std::nullopt, bare, header));
  // The header's bytes as an address's last segment.
  Url in_path = address;
  if (in_path.set_path(header))
    check_name(address_file_name(in_path));
  return 0;
}
