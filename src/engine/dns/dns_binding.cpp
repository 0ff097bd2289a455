/*
 * Supplies the binding that stands for no chosen adapter, and filters address lists through a
 * given binding.
 */
#include "engine/dns/dns_binding.hpp"

namespace tov::dns {

namespace {

class NoAdapter final : public Binding {
public:
  State state() const override { return State::none; }
  std::string name() const override { return {}; }
  std::expected<void, AdapterFailure> bind_for(const boost::asio::ip::address&) const override { return {}; }
  Result<void> tie(int, const boost::asio::ip::address&) const override { return {}; }
};

} // namespace

BindingRef unbound() {
  // Built once, on first use, and shared by all callers, which works because the object holds no
  // data.
  static const BindingRef none = std::make_shared<NoAdapter>();
  return none;
}

std::expected<std::vector<boost::asio::ip::address>, AdapterFailure>
reachable_through(std::vector<boost::asio::ip::address> addresses, const Binding& binding) {
  // A missing adapter fails later, when something connects.
  if (binding.state() != Binding::State::connected || addresses.empty())
    return addresses;
  std::vector<boost::asio::ip::address> kept;
  for (const auto& ip : addresses)
    if (binding.bind_for(ip))
      kept.push_back(ip);
  // The loop keeps no failures, so the first address is asked again; it was just refused and
  // bindings never change, so an error is present.
  if (kept.empty())
    return std::unexpected(binding.bind_for(addresses.front()).error());
  return kept;
}

} // namespace tov::dns
