#pragma once
// A small video site on 127.0.0.1 for the helper tests: nginx serving clips
// that ffmpeg makes (a second of test picture and tone), a page with an
// HTML5 <video>, pages with two (a list, to yt-dlp's generic extractor; on
// pair.html the two differ in length, so a saved file tells which it was),
// feeds whose items are clips (one of them gone), a picture, and slow copies for runs that must still be
// going when a test looks. Every request is logged with its headers.

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {

class MediaSite {
public:
  // Null when ffmpeg or nginx cannot be had.
  static std::unique_ptr<MediaSite> start() {
    auto site = std::unique_ptr<MediaSite>(new MediaSite());
    if (!site->make_files() || !site->nginx_->start())
      return nullptr;
    return site;
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(nginx_->port()) + path;
  }
  std::filesystem::path root() const { return nginx_->root(); }
  std::uint16_t port() const { return nginx_->port(); }
  std::string log() const { return read_file(dir_ / "access.log"); }
  std::uint64_t clip_size() const { return std::filesystem::file_size(root() / "clip.mp4"); }
  std::uint64_t other_size() const { return std::filesystem::file_size(root() / "other.mp4"); }

private:
  MediaSite() {
    std::string servers =
        "log_format seen '$request|$http_user_agent|$http_connection';\n"
        "server {\n"
        "  listen 127.0.0.1:{port};\n"
        "  root {root};\n"
        "  types { video/mp4 mp4; image/png png; text/html html; application/rss+xml xml; }\n"
        "  access_log " +
        (dir_ / "access.log").string() +
        " seen;\n"
        "  location /slow/ { limit_rate 2k; }\n"
        "  location /steady/ { limit_rate 64k; }\n"
        "}\n";
    nginx_ = std::make_unique<Nginx>(dir_ / "nginx", servers);
  }

  static bool ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {}, std::chrono::seconds(120)).code == 0;
  }

  bool make_files() {
    std::filesystem::path www = nginx_->root();
    std::filesystem::create_directories(www / "slow");
    std::filesystem::create_directories(www / "steady");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-f", "lavfi", "-i",
                 "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                 (www / "clip.mp4").string()}))
      return false;
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=2:size=160x120:rate=10", "-f", "lavfi", "-i",
                 "sine=duration=2:frequency=660", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                 "-shortest", (www / "other.mp4").string()}))
      return false;
    // A bigger one for the runs that must last: a few seconds of noise.
    if (!ffmpeg({"-f", "lavfi", "-i", "nullsrc=size=320x240:rate=25,geq=random(1)*255:128:128,format=yuv420p",
                 "-t", "3", "-c:v", "libx264", "-b:v", "400k", (www / "steady/long.mp4").string()}))
      return false;
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", (www / "pic.png").string()}))
      return false;
    std::filesystem::copy_file(www / "clip.mp4", www / "clip2.mp4");
    std::filesystem::copy_file(www / "steady/long.mp4", www / "slow/long.mp4");
    write_file(www / "page.html", "<html><head><title>Test clip page</title></head><body><video "
                                  "src=\"clip.mp4\" controls></video></body></html>\n");
    write_file(www / "list.html",
               "<html><head><title>Two clips</title></head><body><video src=\"clip.mp4\"></video>"
               "<video src=\"clip2.mp4\"></video></body></html>\n");
    write_file(www / "pair.html", "<html><head><title>A pair</title></head><body><video src=\"clip.mp4\">"
                                  "</video><video><source src=\"other.mp4\" type=\"video/mp4\"></video>"
                                  "</body></html>\n");
    write_file(www / "two.xml",
               feed("Two clips", {{"First clip", "clip.mp4"}, {"Second clip", "clip2.mp4"}}));
    write_file(www / "one-gone.xml",
               feed("One gone", {{"First clip", "clip.mp4"}, {"Gone clip", "gone.mp4"}}));
    return true;
  }

  // An RSS feed, which yt-dlp lists as a playlist of its items' addresses.
  std::string feed(const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& items) const {
    std::string text = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>" + title +
                       "</title><link>" + url("/") + "</link><description>clips</description>\n";
    for (const auto& [name, file] : items)
      text += "<item><title>" + name + "</title><link>" + url("/" + file) + "</link></item>\n";
    return text + "</channel></rss>\n";
  }

  TempDir dir_;
  std::unique_ptr<Nginx> nginx_;
};

} // namespace tov::test
