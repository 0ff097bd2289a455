#include "torrent/magnet.hpp"

#include <algorithm>

#include <libtorrent/torrent_info.hpp>

#include "base/form_urlencoded.hpp"
#include "torrent/announce.hpp"
#include "torrent/key.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrent {

std::optional<std::string> magnet_from_torrent(std::string_view bytes) {
  lt::error_code ec;
  const lt::torrent_info info(lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())), ec,
                              lt::from_span);
  if (ec)
    return std::nullopt;
  if (!read_metainfo(bytes))
    return std::nullopt;
  const lt::sha1_hash best = info.info_hashes().get_best();
  InfoHash hash{};
  std::copy(best.begin(), best.end(), hash.begin());
  std::string link = "magnet:?xt=urn:btih:" + hash_text(hash);
  const lt::span<char const> section = info.info_section();
  auto layout = check_info_names({section.data(), static_cast<std::size_t>(section.size())});
  // GCC 12 takes the length checks of "literal" + std::string, inlined, for
  // an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  if (layout && !layout->name.empty())
    link += "&" + url::form_urlencoded::serialize({{"dn", layout->name}});
  for (const std::string& tracker : torrent_trackers(bytes))
    link += "&" + url::form_urlencoded::serialize({{"tr", tracker}});
#pragma GCC diagnostic pop
  return link;
}

} // namespace tov::torrent
