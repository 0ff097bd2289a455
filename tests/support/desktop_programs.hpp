#pragma once
// A desktop's programs for a file type of the test's own, as GIO reads
// them from a data folder (XDG_DATA_HOME): the type "application/x-tovtest"
// for names ending ".tovtest" in a MIME database built by
// update-mime-database (shared-mime-info), and a desktop entry per program
// whose command records the file it was started on, with the default
// program named in the folder's mimeapps.list and the type's programs in
// its mimeinfo.cache (which update-desktop-database writes on a desktop,
// and GIO reads to find a type's programs).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tov::test {

inline constexpr std::string_view k_test_type = "application/x-tovtest";

class DesktopPrograms {
public:
  explicit DesktopPrograms(std::filesystem::path data_home) : home_(std::move(data_home)) {
    namespace fs = std::filesystem;
    fs::create_directories(home_ / "mime" / "packages");
    fs::create_directories(home_ / "applications");
    std::ofstream(home_ / "mime" / "packages" / "tovtest.xml")
        << "<?xml version=\"1.0\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-tovtest\"><comment>Tolvane test file</comment>"
           "<glob pattern=\"*.tovtest\"/></mime-type>\n"
           "</mime-info>\n";
    const std::string update = "update-mime-database '" + (home_ / "mime").string() + "' >/dev/null 2>&1";
    built_ = std::system(update.c_str()) == 0 && fs::exists(home_ / "mime" / "mime.cache");
  }
  // The MIME database was built.
  bool ok() const { return built_; }
  const std::filesystem::path& home() const { return home_; }

  // A program "<id>.desktop" named `name` for the type; started, it appends
  // the file it was given to `started(id)`. `shown` false: NoDisplay.
  void add(const std::string& id, const std::string& name, bool shown = true) {
    namespace fs = std::filesystem;
    const fs::path script = home_ / (id + ".sh");
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << started_file(id).string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(home_ / "applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script.string()
        << " %f\nMimeType=" << k_test_type << ";\n"
        << (shown ? "" : "NoDisplay=true\n");
    ids_ += id + ".desktop;";
    std::ofstream(home_ / "applications" / "mimeinfo.cache") << "[MIME Cache]\n"
                                                             << k_test_type << "=" << ids_ << "\n";
  }
  void make_default(const std::string& id) const {
    std::ofstream(home_ / "applications" / "mimeapps.list") << "[Default Applications]\n"
                                                            << k_test_type << "=" << id << ".desktop\n";
  }
  std::filesystem::path started_file(const std::string& id) const { return home_ / (id + ".started"); }
  std::string started(const std::string& id) const {
    std::ifstream in(started_file(id));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

private:
  std::filesystem::path home_;
  bool built_ = false;
  std::string ids_;
};

} // namespace tov::test
