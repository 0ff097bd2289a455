#include "debrid/answers.hpp"

namespace tov::debrid {

json::Result<AliasTable> read_alias_table(json::Reader& reader) {
  return json::read_from<AliasTable>(reader);
}

json::Result<std::optional<std::vector<std::string>>> read_host_list_data(json::Reader& reader) {
  std::optional<HostListData> data = TRY(json::read_from<std::optional<HostListData>>(reader));
  if (!data)
    return std::nullopt;
  return std::move(data->hosts);
}

} // namespace tov::debrid
