// A download job's client trusts an HTTPS server signed by a root that only
// its settings add.

#include <gtest/gtest.h>

#include "context_support.hpp"
#include "engine/download/job_client.hpp"
#include "http_fixture.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace tov::download {
namespace {

using http::test::address;
using http::test::Fetched;

constexpr const char* k_tls_site = R"(
  server {
    listen 127.0.0.1:{port} ssl;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    root {root};
  }
)";

class JobClientTlsTest : public http::test::HttpFixture {
protected:
  Fetched fetch(const EngineSettings& settings, const std::string& at) {
    if (!context)
      context = tov::test::make_context(*runtime);
    EngineSettings with = settings;
    with.context = context;
    auto made = runtime->block_on([](EngineSettings settings,
                                     url::Url at) -> Task<std::expected<http::Client, EngineError>> {
      co_return job_client(settings, at, std::make_shared<server::RedirectSet>(), server::new_server_cell());
    }(std::move(with), address(at)));
    Fetched failed;
    if (!made || !*made) {
      failed.error = http::HttpError(http::HttpErrorKind::builder, {"no client"});
      return failed;
    }
    return get(**made, at);
  }

  void TearDown() override {
    context.reset();
    HttpFixture::TearDown();
  }

  tov::test::TempDir folder;
  EngineContextRef context;
};

TEST_F(JobClientTlsTest, AnHttpsServerIsTrustedOnlyWithItsRootAdded) {
  auto certificates = tov::test::make_test_certificates(folder.path(), "Tolvane Test CA");
  ASSERT_TRUE(certificates.ok);
  std::string servers = k_tls_site;
  servers.replace(servers.find("{cert}"), 6, certificates.server_cert.string());
  servers.replace(servers.find("{key}"), 5, certificates.server_key.string());
  tov::test::Nginx tls_site(folder.path() / "tls", servers);
  tov::test::write_file(tls_site.root() / "file.bin", "the secure file");
  ASSERT_TRUE(tls_site.start()) << tls_site.error_log();
  std::string at = "https://127.0.0.1:" + std::to_string(tls_site.port()) + "/file.bin";

  auto settings = default_settings();
  settings.proxy = proxy::Direct{};
  auto untrusted = fetch(settings, at);
  ASSERT_TRUE(untrusted.error);
  EXPECT_TRUE(untrusted.error->is_connect()) << untrusted.error->message();

  const auto* der = reinterpret_cast<const std::uint8_t*>(certificates.ca_der.data());
  settings.extra_roots.emplace_back(der, der + certificates.ca_der.size());
  auto trusted = fetch(settings, at);
  ASSERT_FALSE(trusted.error) << trusted.error->message();
  EXPECT_EQ(trusted.body, "the secure file");
}

} // namespace
} // namespace tov::download
