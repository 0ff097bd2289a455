/*
 * Runs a scripted HTTPS server in a child process and lets a test see what it was sent. The
 * constructor prepares certificates, script and log in a temporary folder, then starts the
 * process; a failure shows only in started(), so a test checks that before using base(). A client
 * can be given the CA as bytes or as a file. Requests come back through the log file, read anew on
 * each call.
 */
#pragma once
// The debrid services' stand-in for tests: fake_service.py over TLS on
// 127.0.0.1 with a throw-away CA, answering from a script per path and
// logging every request.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/nginx.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace tov::debrid::test {

class FakeService {
public:
  // `script`: {path: [answer, ...]} as fake_service.py reads it.
  explicit FakeService(const nlohmann::json& script) : port_(tov::test::free_port()) {
    certificates_ = tov::test::make_test_certificates(dir_.path(), "Debrid Test CA");
    // This stream and the next are temporaries, closed at the end of their statements, so the
    // script and an empty log are on disk before the process starts.
    std::ofstream(dir_ / "script.json") << script.dump();
    std::ofstream(dir_ / "requests.log");
    // Without certificates the && ends here and no process is started.
    started_ = certificates_.ok &&
               process_.start({"/usr/bin/python3", std::string(TOV_TESTS_DIR) + "/debrid/fake_service.py",
                               std::to_string(port_), certificates_.server_cert.string(),
                               certificates_.server_key.string(), (dir_ / "script.json").string(),
                               (dir_ / "requests.log").string()},
                              port_, dir_ / "output.log");
  }

  bool started() const { return started_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::vector<std::uint8_t>& ca_der() const { return certificates_.ca_der; }
  std::filesystem::path ca_der_file() const {
    auto path = dir_ / "ca.der";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(ca_der().data()), static_cast<std::streamsize>(ca_der().size()));
    return path;
  }

  // Every request so far, in order.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir_ / "requests.log");
    for (std::string line; std::getline(in, line);)
      if (!line.empty())
        lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  // Matches the whole path exactly and keeps the logged order.
  std::vector<nlohmann::json> requests_to(const std::string& path) const {
    std::vector<nlohmann::json> found;
    for (auto& request : requests())
      if (request["path"] == path)
        found.push_back(request);
    return found;
  }

private:
  // Declared first, so destroyed last: the folder outlives process_, which is given files inside
  // it.
  tov::test::TempDir dir_;
  std::uint16_t port_;
  tov::test::TestCertificates certificates_;
  tov::test::ServerProcess process_;
  bool started_ = false;
};

} // namespace tov::debrid::test
