#pragma once
// Members of two services' answers about the file hosts they take, read at
// the member's value; the rest of each answer is read with it. A failure
// here makes the whole answer unreadable.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace tov::debrid {

// Premiumize "services/list", member "aliases": each file host's other names.
using AliasTable = std::map<std::string, std::vector<std::string>>;

// An object whose every value is an array of strings (null refused); a host
// named twice keeps its later list.
json::Result<AliasTable> read_alias_table(json::Reader& reader);

// AllDebrid "v4/hosts/domains", member "data".
struct HostListData {
  std::vector<std::string> hosts; // the host names the service takes
  friend bool operator==(const HostListData&, const HostListData&) = default;
};

// Null gives none. Otherwise an object whose "hosts" (at most once; absent:
// empty) is an array of strings, other members skipped; or an array holding
// at most that one value.
json::Result<std::optional<std::vector<std::string>>> read_host_list_data(json::Reader& reader);

} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::HostListData> {
  static constexpr std::string_view name = "HostListData";
  static constexpr auto fields = std::tuple{
      json::field("hosts", &tov::debrid::HostListData::hosts).or_default(),
  };
};
