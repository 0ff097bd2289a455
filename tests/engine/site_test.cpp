// Site resolution against real servers on 127.0.0.1: a scripted server for
// exact landing pages (Drive hosts are reached by name through the test's
// resolver), nginx for a real redirect chain.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/download/site.hpp"
#include "engine/download/site_page.hpp"
#include "site_fixture.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace tov::download::test {
namespace {

using namespace std::chrono_literals;
using tov::test::RecordingServer;
using Exchange = RecordingServer::Exchange;

constexpr std::string_view k_id = "1AbCdEfGhIjKlMnOpQrStUvWxYz0";
const std::vector<std::string> k_file_fields{"Content-Type: application/octet-stream",
                                             "Content-Disposition: attachment; filename=\"f.bin\""};
const std::vector<std::string> k_html{"Content-Type: text/html; charset=utf-8"};

std::vector<std::string> with(std::vector<std::string> fields, std::string more) {
  fields.push_back(std::move(more));
  return fields;
}

class SiteTest : public SiteFixture {
protected:
  std::string drive(std::string_view host, std::string_view rest) const {
    return fmt::format("http://{}:{}{}", host, server->port(), rest);
  }
  std::string direct() const {
    return drive("drive.usercontent.google.com",
                 fmt::format("/download?id={}&export=download&confirm=t", k_id));
  }
  std::string files(std::string_view rest) const { return drive("files.test", rest); }
  void serve(RecordingServer::Script script) {
    server = std::make_unique<RecordingServer>(std::move(script));
  }
  // "/file" gives the file, every other target the landing answer.
  void serve_landing(std::vector<std::string> fields, std::string page) {
    serve([fields, page](Exchange& x) {
      x.send(Asked(x.request).target == "/file" ? reply(200, k_file_fields, "FILE")
                                                : reply(200, fields, page));
    });
  }
  std::vector<Asked> asked() const {
    std::vector<Asked> out;
    for (const auto& request : server->requests())
      out.emplace_back(request);
    return out;
  }

  std::unique_ptr<RecordingServer> server;
};

// ---- Drive ------------------------------------------------------------

TEST_F(SiteTest, DriveSharingLinkIsAskedAtItsDirectAddressWithItsHeaders) {
  serve([](Exchange& x) {
    Asked a(x.request);
    x.send(a.host == "drive.usercontent.google.com" ? reply(200, k_file_fields, "FILE") : reply(404, {}));
  });
  auto got = resolve(drive("drive.google.com", fmt::format("/file/d/{}/view?usp=sharing", k_id)),
                     {{"Cookie", "sid=1"}, {"Authorization", "Basic eDp5"}, {"X-Extra", "y"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->final_url, direct());
  EXPECT_EQ(got->body, "FILE");
  auto requests = asked();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].field("Cookie"), "sid=1");
  EXPECT_EQ(requests[0].field("Authorization"), "Basic eDp5");
  EXPECT_EQ(got->headers.get("X-Extra"), "y");
}

TEST_F(SiteTest, DriveFolderIsRefusedBeforeAnyRequest) {
  serve([](Exchange& x) { x.send(reply(200, k_file_fields, "FILE")); });
  auto got = resolve(drive("drive.google.com", fmt::format("/drive/folders/{}", k_id)));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), EngineError(EngineError::Refused{Refusal{Refusal::Kind::folder, {}, {}, {}}}));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(SiteTest, RedirectBetweenDriveHostsIsFollowedWithItsCookies) {
  serve([this](Exchange& x) {
    Asked a(x.request);
    if (a.host == "docs.google.com")
      x.send(reply(
          302, {"Location: " + drive("drive.usercontent.google.com", "/here"), "Set-Cookie: hop=1; Path=/"}));
    else
      x.send(reply(200, k_file_fields, "FILE"));
  });
  auto got = resolve(drive("docs.google.com", "/start"), {{"Cookie", "sid=1"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->final_url, drive("drive.usercontent.google.com", "/here"));
  auto requests = asked();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].host, "drive.usercontent.google.com");
  EXPECT_EQ(requests[1].field("Cookie"), "sid=1; hop=1");
  EXPECT_EQ(got->headers.get("Cookie"), "sid=1; hop=1");
}

TEST_F(SiteTest, DriveWarningPageLeadsThroughItsFormToTheFile) {
  serve([this](Exchange& x) {
    Asked a(x.request);
    if (a.target.find("uuid=u-1") != std::string::npos) {
      x.send(reply(200, k_file_fields, "FILE"));
      return;
    }
    std::string page = fmt::format(
        "<html><body>Google Drive can't scan this file for viruses."
        "<form id=\"download-form\" action=\"{}\" method=\"get\">"
        "<input type=\"hidden\" name=\"id\" value=\"{}\"><input type=\"hidden\" name=\"export\" "
        "value=\"download\"><input type=\"hidden\" name=\"confirm\" value=\"t\">"
        "<input type=\"hidden\" name=\"uuid\" value=\"u-1\"><input type=\"submit\"></form></body></html>",
        drive("drive.usercontent.google.com", "/download"), k_id);
    x.send(reply(200, with(k_html, "Set-Cookie: warn=1; Path=/; HttpOnly"), page));
  });
  auto got = resolve(drive("drive.google.com", fmt::format("/uc?id={}&export=download", k_id)));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->body, "FILE");
  EXPECT_NE(got->final_url.find("uuid=u-1"), std::string::npos);
  auto requests = asked();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].field("Cookie"), "warn=1");
  EXPECT_EQ(got->headers.get("Cookie"), "warn=1");
}

// Drive's error page, then the file's open page: refused when the open page
// leads back to the address that gave the error, followed otherwise.
TEST_F(SiteTest, DriveErrorPageTriesTheOpenPageOnce) {
  const std::string caption = "Sorry, you can't view or download this file at this time.";
  // `file_at`: the target part that gives the file; everything else on the
  // download host gives the error page.
  auto drive_site = [&](std::string file_at) {
    return [&caption, file_at](Exchange& x) {
      Asked a(x.request);
      if (a.host == "drive.google.com")
        x.send(reply(200, k_html, "<html>viewer</html>"));
      else if (!file_at.empty() && a.target.find(file_at) != std::string::npos)
        x.send(reply(200, k_file_fields, "FILE"));
      else
        x.send(reply(200, k_html, "<html><p class=\"uc-error-caption\">" + caption + "</p></html>"));
    };
  };

  serve(drive_site(""));
  auto refused = resolve(direct());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            EngineError(EngineError::Refused{Refusal{Refusal::Kind::drive, caption, {}, {}}}));
  auto requests = asked();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, fmt::format("/open?id={}", k_id));

  // A confirmed address has no direct form of its own: the open page's
  // direct address is another one, and it gives the file.
  serve(drive_site("confirm=t"));
  auto followed =
      resolve(drive("drive.usercontent.google.com", fmt::format("/download?id={}&confirm=abc", k_id)));
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->body, "FILE");
  EXPECT_EQ(followed->final_url, direct());
  EXPECT_EQ(asked().size(), 3u);
}

TEST_F(SiteTest, DriveFileLinkThatStillAnswersWithAPageIsAWebPage) {
  serve([](Exchange& x) { x.send(reply(200, k_html, "<html><body>Preview only</body></html>")); });
  auto got = resolve(drive("drive.usercontent.google.com", fmt::format("/download?id={}&confirm=abc", k_id)));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), EngineError(EngineError::GotWebPage{}));
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(SiteTest, DriveRefusals) {
  serve([this](Exchange& x) {
    Asked a(x.request);
    if (a.host == "accounts.google.com")
      x.send(reply(200, k_html, "<html>sign in</html>"));
    else if (a.target.find("private") != std::string::npos)
      x.send(reply(403, k_html, "<html>no</html>"));
    else
      x.send(reply(302, {"Location: " + drive("accounts.google.com", "/ServiceLogin")}));
  });
  auto sign_in = resolve(drive("drive.usercontent.google.com", "/x"));
  ASSERT_FALSE(sign_in);
  EXPECT_EQ(sign_in.error(), EngineError(EngineError::Refused{Refusal{Refusal::Kind::sign_in, {}, {}, {}}}));
  auto no_access = resolve(drive("drive.usercontent.google.com", "/private"));
  ASSERT_FALSE(no_access);
  EXPECT_EQ(no_access.error(),
            EngineError(EngineError::Refused{Refusal{Refusal::Kind::no_access, {}, {}, {}}}));
}

// ---- statuses ---------------------------------------------------------

TEST_F(SiteTest, StatusesThatEndResolution) {
  struct Case {
    std::vector<std::string> fields;
    int status;
    std::optional<EngineError> error; // none: the answer is returned
  };
  const std::vector<Case> cases{
      {{}, 404, EngineError::Status{404}},
      {{"Retry-After: 120"}, 503, EngineError::Throttled{503, std::chrono::seconds(120)}},
      {{}, 429, EngineError::Throttled{429, std::nullopt}},
      {{"cf-mitigated: challenge"}, 403, EngineError::BotCheck{}},
      {{}, 403, EngineError::Status{403}},
      {{"Location: /elsewhere"}, 300, EngineError::Status{300}},
      {k_html, 206, std::nullopt},
  };
  for (const auto& c : cases) {
    serve([&](Exchange& x) { x.send(reply(c.status, c.fields, "<html>x</html>")); });
    auto got = resolve(files("/thing"));
    if (c.error) {
      ASSERT_FALSE(got) << c.status;
      EXPECT_EQ(got.error(), *c.error) << c.status;
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->status, c.status);
      EXPECT_EQ(got->body, "<html>x</html>");
    }
    EXPECT_EQ(server->requests().size(), 1u) << c.status;
  }
}

TEST_F(SiteTest, ConnectionFailureIsAnHttpError) {
  auto got = resolve(fmt::format("http://127.0.0.1:{}/", tov::test::free_port()));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is<EngineError::Http>()) << got.error().message();
}

// ---- landing pages ----------------------------------------------------

TEST_F(SiteTest, RefreshHeaderOfAFileAnswerIsFollowedAfterItsDelay) {
  serve_landing({"Content-Type: application/octet-stream", "Refresh: 1; url=/file"}, "wait");
  auto started = std::chrono::steady_clock::now();
  auto got = resolve(files("/landing"));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 950ms);
  EXPECT_EQ(got->final_url, files("/file"));
  EXPECT_EQ(got->body, "FILE");
}

TEST_F(SiteTest, MetaRefreshIsFollowedAtOnceWithThePagesCookies) {
  serve_landing(with(k_html, "Set-Cookie: s=1; Path=/"),
                "<html><head><META HTTP-EQUIV=\" Refresh \" content=\"0; URL='/file'\"></head></html>");
  auto got = resolve(files("/landing"), {{"Cookie", "a=0"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->body, "FILE");
  auto requests = asked();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].field("Cookie"), "a=0; s=1");
}

TEST_F(SiteTest, CookiePageIsAskedOnceMoreAndTheSecondAnswerReturnedUnread) {
  // The second answer is the download, page or not, unless it asks to be
  // refreshed again: then it is a page the walk cannot get past.
  const struct {
    const char* name;
    std::vector<std::string> second;
    bool web_page;
  } cases[] = {
      {"a page", k_html, false},
      {"a page that waits for a refresh", with(k_html, "Refresh: 5"), true},
      {"a file with a refresh", with(k_file_fields, "Refresh: 5"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve([&](Exchange& x) {
      if (x.index == 0)
        x.send(
            reply(200, with(k_html, "Set-Cookie: gate=open; Path=/"), "<html>checking your browser</html>"));
      else
        x.send(reply(200, c.second, "<html>second</html>"));
    });
    auto got = resolve(files("/page"));
    auto requests = asked();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/page");
    EXPECT_EQ(requests[1].field("Cookie"), "gate=open");
    if (c.web_page) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), EngineError(EngineError::GotWebPage{}));
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->body, "<html>second</html>");
  }
}

// Five steps are taken from answers' content; what answers the fifth is the
// download when it is not a page, and a web page (never the file) when the
// walk still stands on one.
TEST_F(SiteTest, LoopOfRefreshesEndsAfterFivePageSteps) {
  const struct {
    const char* name;
    std::vector<std::string> fields;
  } cases[] = {{"a page", k_html}, {"a file", k_file_fields}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve([&](Exchange& x) {
      x.send(reply(200, with(c.fields, fmt::format("Refresh: 0; url=/loop?{}", x.index + 1)),
                   fmt::format("<html>{}</html>", x.index)));
    });
    auto got = resolve(files("/loop?0"));
    EXPECT_EQ(server->requests().size(), 6u);
    if (c.fields == k_html) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), EngineError(EngineError::GotWebPage{}));
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->final_url, files("/loop?5"));
    EXPECT_EQ(got->body, "<html>5</html>");
  }
}

TEST_F(SiteTest, PagesAreReadUpToTheLimitOnly) {
  const std::string tag = "<meta http-equiv=\"refresh\" content=\"0;url=/file\">";
  auto page_of = [&](std::size_t size) { return std::string(size - tag.size(), ' ') + tag; };
  serve([&](Exchange& x) {
    Asked a(x.request);
    if (a.target == "/file")
      x.send(reply(200, k_file_fields, "FILE"));
    else
      x.send(reply(200, k_html, page_of(a.target == "/edge" ? k_page_limit : std::size_t{300'000})));
  });
  auto edge = resolve(files("/edge"));
  ASSERT_TRUE(edge) << edge.error().message();
  EXPECT_EQ(edge->body, "FILE");

  auto big = resolve(files("/big"));
  ASSERT_TRUE(big) << big.error().message();
  EXPECT_EQ(big->final_url, files("/big"));
  EXPECT_EQ(big->body.size(), 300'000u);
  EXPECT_EQ(server->requests().size(), 3u);
}

TEST_F(SiteTest, PostedDownloadGetsItsAnswerAsItComes) {
  serve([](Exchange& x) {
    x.send(reply(200, k_html, "<meta http-equiv=\"refresh\" content=\"0;url=/file\">"));
  });
  auto sharing = drive("drive.google.com", fmt::format("/file/d/{}/view", k_id));
  auto got = resolve(sharing, {}, std::string("q=1"));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->final_url, sharing);
  auto requests = asked();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
}

TEST_F(SiteTest, StopDuringARefreshWaitEndsAtOnce) {
  serve([](Exchange& x) {
    x.send(reply(200, {"Content-Type: application/octet-stream", "Refresh: 30; url=/file"}, "wait"));
  });
  CancelToken cancel;
  std::thread stopper([this, cancel] {
    server->wait_for_requests(1); // the answer with its refresh wait is on its way
    cancel.stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto got = resolve(files("/landing"), {}, std::nullopt, cancel);
  stopper.join();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), EngineError(EngineError::Cancelled{}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(server->requests().size(), 1u);
}

// ---- a real server ----------------------------------------------------

TEST_F(SiteTest, NginxRedirectChainEndsAtTheFile) {
  tov::test::TempDir folder;
  tov::test::Nginx nginx(folder.path(), R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location = /a { return 302 /b; }
      location = /b { return 301 http://files.test:{port}/data.bin; }
    })");
  tov::test::write_file(nginx.root() / "data.bin", std::string(5000, 'd'));
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  auto got = resolve(fmt::format("http://127.0.0.1:{}/a", nginx.port()), {{"X-Extra", "kept"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->final_url, fmt::format("http://files.test:{}/data.bin", nginx.port()));
  EXPECT_EQ(got->body, std::string(5000, 'd'));
  EXPECT_EQ(got->headers.get("X-Extra"), "kept");
  EXPECT_GT(got->elapsed.count(), 0);
}

} // namespace
} // namespace tov::download::test
