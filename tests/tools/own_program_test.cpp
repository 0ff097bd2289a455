// The user's own helper programs: asked for their version and recorded only
// when the answer is that program's.

#include "tools/own_program.hpp"

#include <atomic>
#include <chrono>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::tools {
namespace {
namespace fs = std::filesystem;

// Runs small shell scripts that pose as helper programs through the version question, the check
// that records an accepted program in the tools folder, the time limit and the worker. Reading an
// answer is tested on plain strings, and the last test asks whatever helpers are installed in
// /usr/bin. `script` puts the body under a `#!/bin/sh` line and then sets mode 0755, because the
// file must be executable before it can be started.
fs::path script(const tov::test::TempDir& dir, const std::string& name, const std::string& body) {
  const fs::path path = dir / name;
  tov::test::write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The answer is the first line that isn't blank, trimmed; for ffmpeg it is the word after "ffmpeg
// version", and a bare version number is refused.
TEST(OwnProgram, VersionAnswersOfEachHelper) {
  struct Case {
    Helper helper;
    std::string output;
    const char* version; // "" for refused
  } cases[] = {
      {Helper::ytdlp, "\n  2023.03.04  \nmore\n", "2023.03.04"},
      {Helper::gallery_dl, "1.25.3\n", "1.25.3"},
      {Helper::ffmpeg, "ffmpeg version 5.1.4-0+deb12u1 Copyright (c) 2000-2023\n", "5.1.4-0+deb12u1"},
      {Helper::ffmpeg, "ffmpeg version n7.1\n", "n7.1"},
      {Helper::ffmpeg, "ffmpeg version \n", ""},
      {Helper::ffmpeg, "2023.03.04\n", ""},
      {Helper::ytdlp, "Usage: something [options]\n", ""},
      {Helper::ytdlp, "-1.0\n", ""},
      {Helper::ytdlp, std::string(65, '1'), ""},
      {Helper::ytdlp, "\n \n", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_from_answer(c.helper, c.output).value_or(""), c.version) << c.output;
}

TEST(OwnProgram, RecordsOnlyTheProgramItClaimsToBe) {
  tov::test::TempDir dir;
  const fs::path tools = dir / "tools";
  const fs::path ytdlp = script(dir, "my-yt-dlp", "echo 2023.03.04");
  auto taken = check_own_program(tools, ytdlp, Helper::ytdlp);
  ASSERT_TRUE(taken) << taken.error().message();
  EXPECT_EQ(read_programs_file(tools).ytdlp, (Installed{"2023.03.04", ytdlp}));

  struct Case {
    const char* label;
    // The first body prints a version but exits with 3, so the exit status counts as well as the
    // text. The last prints a readable version that is below the minimum, since 19 is less than
    // 20, and gets a sentence of its own.
    std::string body;
    Helper helper;
    std::string sentence;
  } cases[] = {
      {"fails", "echo 1.0; exit 3", Helper::ytdlp, "this program isn't yt-dlp"},
      {"another program", "echo 2023.03.04", Helper::ffmpeg, "this program isn't ffmpeg"},
      {"too old", "echo 1.19.9", Helper::gallery_dl,
       "gallery-dl 1.19.9 is too old: it needs 1.20.0 or newer"},
  };
  for (const Case& c : cases) {
    auto refused = check_own_program(tools, script(dir, "p", c.body), c.helper);
    ASSERT_FALSE(refused) << c.label;
    EXPECT_EQ(refused.error().message(), c.sentence) << c.label;
  }
  // Compares with the record made by the accepted check at the top, which has to come first.
  EXPECT_EQ(read_programs_file(tools).ytdlp, (Installed{"2023.03.04", ytdlp})) << "refusals change nothing";
  EXPECT_FALSE(check_own_program(tools, dir / "missing", Helper::ytdlp));
}

TEST(OwnProgram, AProgramThatDoesNotAnswerIsStopped) {
  tov::test::TempDir dir;
  // `exec` turns the shell itself into the sleep, so the process that was started is the one to
  // stop and no child is left holding the output open.
  const fs::path hangs = script(dir, "hangs", "exec sleep 600");
  EXPECT_FALSE(ask_version(hangs, Helper::ytdlp, std::chrono::milliseconds(200)));
}

TEST(OwnProgram, WorkerAnswersThroughItsSlot) {
  tov::test::TempDir dir;
  for (const char* body : {"echo 1.26.0", "echo 1.2.0"}) {
    ProbeRequest request;
    request.tools = dir / "tools";
    request.program = script(dir, std::string("g") + body[6], body);
    request.helper = Helper::gallery_dl;
    request.slot = std::make_shared<ProbeSlot>();
    std::atomic<int> woken{0};
    request.wake = [&] { ++woken; };
    // A second owner of the slot, taken before the request is moved away; `request.slot` can't be
    // relied on afterwards.
    auto slot = request.slot;
    probe_helper_versions(std::move(request));
    EXPECT_EQ(woken.load(), 1);
    std::lock_guard lock(slot->mutex);
    // Two optionals are nested: the outer one is filled once the worker has answered, the inner
    // one holds the sentence of a refusal and is empty when the program was accepted, as for
    // 1.26.0.
    ASSERT_TRUE(slot->answer.has_value());
    if (std::string(body) == "echo 1.26.0")
      EXPECT_FALSE(slot->answer->has_value());
    else
      EXPECT_EQ(slot->answer->value_or(""), "gallery-dl 1.2.0 is too old: it needs 1.20.0 or newer");
  }
}

TEST(OwnProgram, DebiansOwnHelpersAnswerWithTheirVersions) {
  for (Helper helper : k_helpers) {
    const fs::path program = fs::path("/usr/bin") / folder_name(helper);
    // A helper that isn't installed is passed over, so the test also succeeds on a machine with
    // none of them.
    if (!fs::exists(program))
      continue;
    auto output = ask_version(program, helper, std::chrono::seconds(60));
    ASSERT_TRUE(output) << program;
    EXPECT_TRUE(version_from_answer(helper, *output)) << *output;
  }
}

} // namespace
} // namespace tov::tools
