// The command line of the command-line mode: argument lines to commands,
// usage errors with their texts and exit codes, help and version.
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "cli/command.hpp"
#include "support/env_guard.hpp"

namespace tov::cli {
namespace {

// Either a parsed command line or a ParseExit comes back. ParseExit is also how help and version
// end a parse, so the absence of a value means "print this text and stop", not necessarily a
// failure.
std::expected<Cli, ParseExit> parse_line(std::vector<std::string> args) {
  return parse_command_line(std::move(args));
}

// For lines that must parse. A refusal is reported with the parser's own text, and error() is read
// only when there is no value to take.
Cli parsed(std::vector<std::string> args) {
  auto cli = parse_line(args);
  EXPECT_TRUE(cli.has_value()) << (cli ? "" : cli.error().text);
  return std::move(*cli);
}

// The first line of a usage error (without "error: ").
std::string error_of(std::vector<std::string> args) {
  // The result is kept whole so that both the exit code and the text can be checked before the
  // message is cut out.
  auto cli = parse_line(args);
  // A line that parses after all gives a marker no expected message equals, so the caller's
  // comparison fails instead of error() being read on a value.
  if (cli)
    return "(parsed)";
  // Checked here so that each row of the usage table also pins exit code 2 without listing it.
  EXPECT_EQ(cli.error().code, 2) << cli.error().text;
  std::string text = cli.error().text;
  EXPECT_TRUE(text.starts_with("error: ")) << text;
  // The cut is at the blank line before the usage text, not at the first line break, so messages
  // that run over several lines, such as a missing argument with its name below, stay complete.
  auto cut = text.find("\n\nUsage: ");
  // 7 is the length of "error: ". For "error: X\n\nUsage: ..." the cut is at 8, so one character
  // is taken and "X" is returned; without a usage part the rest of the text is returned.
  return text.substr(7, cut == std::string::npos ? std::string::npos : cut - 7);
}

TEST(CliParse, GetDefaults) {
  Cli cli = parsed({"get", "https://example.com/a.bin"});
  EXPECT_FALSE(cli.json);
  // std::get throws when the variant holds another command, which fails the test. The reference
  // points into cli, so cli has to outlive it.
  auto& get = std::get<Get>(cli.command);
  EXPECT_EQ(get.url.serialize(), "https://example.com/a.bin");
  EXPECT_EQ(get.output, ".");
  EXPECT_EQ(get.connections, 8u);
  EXPECT_TRUE(get.dns.is_system());
  EXPECT_EQ(get.dns.label, "");
  EXPECT_FALSE(get.checksum);
  EXPECT_FALSE(get.adapter);
  EXPECT_TRUE(get.headers.empty());
  EXPECT_FALSE(get.direct);
}

TEST(CliParse, GetOptions) {
  // Mixes the accepted spellings: short and long names, a value after a space or after "=", and a
  // plus sign on a number. Options may stand before or after the URL, and --json is taken even
  // after the subcommand. The 64 hex digits make the 32 bytes of a SHA-256.
  Cli cli = parsed({"get", "-o", "out/file.bin", "--connections=+5", "-H", "Referer: x", "--header", "A: b",
                    "--checksum", "sha256:" + std::string(64, 'a'), "--dns", "quad9-tls", "--adapter", "wg0",
                    "--direct", "http://h/x", "--json"});
  EXPECT_TRUE(cli.json);
  auto& get = std::get<Get>(cli.command);
  EXPECT_EQ(get.output, "out/file.bin");
  EXPECT_EQ(get.connections, 5u);
  // Repeated headers from both spellings collect into one list in command line order, as raw text.
  EXPECT_EQ(get.headers, (std::vector<std::string>{"Referer: x", "A: b"}));
  // ASSERT rather than EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(get.checksum);
  EXPECT_EQ(get.checksum->algo, verify::HashAlgo::sha256);
  EXPECT_EQ(get.dns.label, "Quad9 (tls)");
  EXPECT_EQ(get.adapter, "wg0");
  EXPECT_TRUE(get.direct);
}

TEST(CliParse, SubcommandsAndTheirValues) {
  EXPECT_TRUE(std::holds_alternative<Status>(parsed({"--json", "status"}).command));
  // Compares the two positions of the flag with each other; GetOptions pins the trailing one to
  // true.
  EXPECT_EQ(parsed({"--json", "status"}).json, parsed({"status", "--json"}).json);

  // The command is taken by value because parsed() returns a temporary; a reference into it would
  // dangle after this line. Unlike get, this subcommand keeps its address as plain text, so "not a
  // url" gets through the parser.
  auto video = std::get<VideoGet>(parsed({"video-get", "not a url"}).command);
  EXPECT_EQ(video.url, "not a url");
  EXPECT_EQ(video.format, "b");
  EXPECT_EQ(video.subs, "none");
  EXPECT_EQ(video.output, ".");
  EXPECT_FALSE(video.auto_subs);
  EXPECT_FALSE(video.embed_subs);
  // An explicit empty value is kept here and does not fall back to "none", whereas get refuses an
  // empty --output.
  EXPECT_EQ(std::get<VideoGet>(parsed({"video-get", "u", "--subs", ""}).command).subs, "");

  auto playlist = std::get<PlaylistGet>(parsed({"playlist-get", "u"}).command);
  EXPECT_EQ(playlist.format, "bv*+ba/b");
  EXPECT_EQ(playlist.from, 1u);
  EXPECT_FALSE(playlist.count);
  // The default is 1, yet an explicit 0 passes the parser unchanged; no lower bound is applied at
  // this stage.
  EXPECT_EQ(std::get<PlaylistInfo>(parsed({"playlist-info", "u", "--from", "0"}).command).from, 0u);
  EXPECT_EQ(std::get<PlaylistInfo>(parsed({"playlist-info", "u", "--from", "+5"}).command).from, 5u);

  // Each value is split at commas and repeated options append, so "0,2" followed by "5" gives 0,
  // 2, 5.
  auto torrent = std::get<TorrentGet>(parsed({"torrent-get", "m", "--files", "0,2", "--files", "5"}).command);
  EXPECT_EQ(torrent.files, (std::vector<std::uint64_t>{0, 2, 5}));
  // Without the option the list is absent rather than empty, so code using it can tell "not given"
  // apart.
  EXPECT_FALSE(std::get<TorrentGet>(parsed({"torrent-get", "m"}).command).files);

  EXPECT_EQ(std::get<Pause>(parsed({"pause", "3", "4", "5"}).command).ids,
            (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_EQ(std::get<Api>(parsed({"api", "on"}).command).state, "on");
  EXPECT_EQ(std::get<Api>(parsed({"api", "off"}).command).state, "off");

  auto resume = std::get<Resume>(
      parsed({"resume", "a.bin.tov.json", "-c", "3", "-H", "A: 1", "-H", "B: 2", "-H", "C: 3"}).command);
  EXPECT_EQ(resume.state, "a.bin.tov.json");
  EXPECT_EQ(resume.connections, 3u);
  EXPECT_EQ(resume.headers.size(), 3u);
  EXPECT_EQ(std::get<Resume>(parsed({"resume", "s"}).command).connections, 8u);
}

TEST(CliParse, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Expected messages are compared whole. Connection counts are read as signed numbers before the
  // range check, so -3 is out of range, while -1 for the unsigned --files is an invalid digit. The
  // long address has 9 + 8190 = 8199 bytes, over the 8192 limit, and 18446744073709551616 is 2^64,
  // one more than 64 bits hold.
  const std::vector<Case> cases = {
      {{"--json"},
       "'tolvane-cli' requires a subcommand but one was not provided\n  [subcommands: get, status, "
       "install-ytdlp, install-ffmpeg, install-gallery-dl, gallery-get, video-info, video-get, "
       "playlist-info, playlist-get, torrent-create, torrent-info, torrent-get, pause, start, remove, "
       "delete, pair, api, resume, help]"},
      {{"fetch"}, "unrecognized subcommand 'fetch'"},
      {{"ge", "http://h/"}, "unrecognized subcommand 'ge'"},
      {{"get"}, "the following required arguments were not provided:\n  <URL>"},
      {{"get", "example.com/a"}, "invalid value 'example.com/a' for '<URL>': relative URL without a base"},
      {{"get", "http://h/", "-c", "0"},
       "invalid value '0' for '--connections <CONNECTIONS>': 0 is not in 1..=128"},
      {{"get", "http://h/", "-c", "129"},
       "invalid value '129' for '--connections <CONNECTIONS>': 129 is not in 1..=128"},
      {{"get", "http://h/", "-c", "-3"},
       "invalid value '-3' for '--connections <CONNECTIONS>': -3 is not in 1..=128"},
      {{"get", "http://h/", "-c", " 3"},
       "invalid value ' 3' for '--connections <CONNECTIONS>': invalid digit found in string"},
      {{"get", "http://h/", "-c", ""},
       "invalid value '' for '--connections <CONNECTIONS>': cannot parse integer from empty string"},
      {{"get", "http://h/", "--checksum", "xyz"},
       "invalid value 'xyz' for '--checksum <CHECKSUM>': not a checksum (hex MD5, SHA-1, SHA-256, SHA-512 or "
       "CRC32)"},
      {{"get", "http://h/", "--dns", "nextdns-plain"},
       "invalid value 'nextdns-plain' for '--dns <DNS>': NextDNS isn't offered as plain"},
      {{"get", "http://h/", "-o", "a", "-o", "b"},
       "the argument '--output <OUTPUT>' cannot be used multiple times"},
      {{"get", "http://h/", "--direct", "--direct"}, "the argument '--direct' cannot be used multiple times"},
      {{"get", "http://h/", "--out", "a"}, "unexpected argument '--out' found"},
      {{"get", "http://h/", "-o"}, "a value is required for '--output <OUTPUT>' but none was supplied"},
      {{"get", "http://h/", "-o", ""}, "a value is required for '--output <OUTPUT>' but none was supplied"},
      {{"get", "http://h/", "http://i/"}, "unexpected argument 'http://i/' found"},
      // What no door takes in an add: a control character in the path, an
      // address past the bound.
      {{"get", "http://h/", "-o", "/tmp/a\nb"},
       "invalid value '/tmp/a\nb' for '--output <OUTPUT>': the path holds a control character (a NUL, a line "
       "break or another)"},
      {{"get", "http://h/" + std::string(8190, 'a')},
       "invalid value 'http://h/" + std::string(8190, 'a') +
           "' for '<URL>': the address is longer than 8192 bytes"},
      {{"status", "-V"}, "unexpected argument '-V' found"},
      {{"torrent-create", "dir"}, "the following required arguments were not provided:\n  --output <OUTPUT>"},
      {{"torrent-get", "m", "--files", "a"},
       "invalid value 'a' for '--files <FILES>': invalid digit found in string"},
      {{"torrent-get", "m", "--files", "-1"},
       "invalid value '-1' for '--files <FILES>': invalid digit found in string"},
      {{"gallery-get", "u", "--limit", "18446744073709551616"},
       "invalid value '18446744073709551616' for '--limit <LIMIT>': number too large to fit in target type"},
      {{"pause"}, "the following required arguments were not provided:\n  <IDS>..."},
      {{"pause", "3", "x"}, "invalid value 'x' for '<IDS>...': invalid digit found in string"},
      {{"playlist-info", "u", "--from", "1.5"},
       "invalid value '1.5' for '--from <FROM>': invalid digit found in string"},
      {{"api", "maybe"}, "invalid value 'maybe' for '<STATE>'\n  [possible values: on, off]"},
      {{"get", "http://h/", "--direct=yes"},
       "unexpected value 'yes' for '--direct' found; no more were expected"},
  };
  // The first argument labels a failing row, so no row may have an empty argument list. EXPECT
  // lets the remaining rows run after a failure.
  for (const Case& c : cases)
    EXPECT_EQ(error_of(c.args), c.error) << c.args.front();
}

TEST(CliParse, ErrorFrameNamesTheLauncher) {
  auto cli = parse_line({"get"});
  ASSERT_FALSE(cli);
  // The only full comparison of a parser error: message, blank line, usage of the subcommand
  // concerned, then the help hint. error_of drops everything after the message.
  EXPECT_EQ(cli.error().text,
            "error: the following required arguments were not provided:\n  <URL>\n\n"
            "Usage: tolvane-cli get [OPTIONS] <URL>\n\nFor more information, try '--help'.\n");
  EXPECT_TRUE(cli.error().use_stderr());
}

TEST(CliParse, HelpAndVersion) {
  // An empty line gets the help text without an "error: " prefix, but still exits with 2, unlike
  // an explicit --help.
  auto none = parse_line({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, 2);
  EXPECT_TRUE(
      none.error().text.starts_with("Tolvane command line\n\nUsage: tolvane-cli [OPTIONS] <COMMAND>\n"))
      << none.error().text;

  auto version = parse_line({"-V"});
  ASSERT_FALSE(version);
  // Version output travels through the error side with code 0. The flag belongs to the top level;
  // "status -V" is refused in the usage table.
  EXPECT_EQ(version.error(), (ParseExit{"tov-cli 0.5.2\n", 0}));
  EXPECT_EQ(parse_line({"--version"}).error(), version.error());

  auto long_help = parse_line({"--help"});
  ASSERT_FALSE(long_help);
  EXPECT_EQ(long_help.error().code, 0);
  EXPECT_TRUE(long_help.error().text.starts_with("Tolvane command line: downloads, videos and torrents "
                                                 "without the window, and the running app's automation "
                                                 "API. Guide: https://"));
  EXPECT_NE(long_help.error().text.find("/help/command-line.html\n"), std::string::npos);
  EXPECT_NE(
      long_help.error().text.find("  get                 Download a URL. Ctrl+C pauses; continue later with "
                                  "`resume`\n"),
      std::string::npos)
      << long_help.error().text;

  auto short_help = parse_line({"-h"});
  EXPECT_TRUE(short_help.error().text.starts_with("Tolvane command line\n\n"));
  EXPECT_NE(short_help.error().text.find("Print help (see more with '--help')"), std::string::npos);

  // Both ways of asking for a subcommand's help must give the same text and exit code.
  auto get_help = parse_line({"help", "get"});
  ASSERT_FALSE(get_help);
  EXPECT_EQ(get_help.error().code, 0);
  EXPECT_EQ(get_help.error(), parse_line({"get", "--help"}).error());
  const std::string& text = get_help.error().text;
  EXPECT_TRUE(text.starts_with("Download a URL. Ctrl+C pauses; continue later with `resume`\n\n"
                               "Usage: tolvane-cli get [OPTIONS] <URL>\n\nArguments:\n"))
      << text;
  // The pieces include their padding, so a change in column alignment fails here too.
  for (std::string_view piece :
       {"The address to download (http, https, ftp, ftps or ftpes)",
        "-c, --connections <CONNECTIONS>  Maximum connections (1 to 128) [default: 8]", "      --dns <DNS>",
        "[default: system]", "      --json ", "-h, --help                       Print help\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_EQ(text.find("--version"), std::string::npos);
}

TEST(CliParse, ConversionErrorsAreRenderedAgainstAFreshTree) {
  // The last field, the rendered text, starts empty, which is what makes format_error fill it in.
  ParserError error{ParserError::Kind::missing_required_argument,
                    "the following required argument was not provided: json",
                    {}};
  format_error(error);
  // With no subcommand known to the error, the frame shows the top-level usage.
  EXPECT_EQ(error.rendered, "error: the following required argument was not provided: json\n\n"
                            "Usage: tov-cli [OPTIONS] <COMMAND>\n\nFor more information, try '--help'.\n");
  // Text that is already rendered is left alone, so formatting an error twice cannot wrap it in a
  // second frame.
  ParserError done{ParserError::Kind::invalid_subcommand, "x", "already"};
  format_error(done);
  EXPECT_EQ(done.rendered, "already");
}

TEST(CliParse, TreeHasTwentySubcommandsWithGroups) {
  Command bare;
  bare.name = "tov-cli";
  Command command = build_command(bare);
  // The usage error lists 21 names because it includes help, which is not among the subcommands
  // built here. A new subcommand changes both this count and that list.
  ASSERT_EQ(command.subcommands.size(), 20u);
  EXPECT_EQ(command.groups.front().id, "Cli");
  for (const Command& sub : command.subcommands) {
    EXPECT_TRUE(sub.long_about.empty());
    // A subcommand has a group exactly when it has arguments.
    EXPECT_EQ(sub.groups.empty(), sub.args.empty()) << sub.name;
  }
  EXPECT_EQ(command.find_subcommand("video-info")->groups.front().id, "VideoInfo");
  EXPECT_EQ(command.find_subcommand("gallery-get")->groups.front().id, "GalleryGet");
}

} // namespace
} // namespace tov::cli

namespace tov::cli {
namespace {

struct Ended {
  int code;
  std::string out, err;
};

// Runs the whole command line in this process and collects both streams. Capturing has to start
// before the run, and each stream must be fetched afterwards, since fetching ends its capture and
// the next call starts a new one.
Ended run_line(std::vector<std::string> args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = run_command_line(std::move(args));
  std::string out = testing::internal::GetCapturedStdout();
  return {code, out, testing::internal::GetCapturedStderr()};
}

TEST(CliRunLine, ExitCodesAndErrorForms) {
  // A data folder under a file: the install fails on the disk, before any
  // request.
  {
    // /dev/null is not a directory, so no folder can be created below it and the system answers
    // "Not a directory". The block ends the guard's lifetime before the later runs.
    const tov::test::EnvGuard data("TOV_DATA_DIR", "/dev/null/data");
    Ended json = run_line({"--json", "install-ytdlp"});
    EXPECT_EQ(json.code, 1);
    // With --json a failure at run time goes to stdout as one JSON object and stderr stays empty;
    // without it the same failure is plain text on stderr.
    EXPECT_EQ(json.out, "{\"error\":\"disk: Not a directory\"}\n");
    EXPECT_EQ(json.err, "");

    Ended text = run_line({"install-ffmpeg"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.err, "Error: disk: Not a directory\n");
    EXPECT_EQ(text.out, "");
  }

  // Usage errors stay plain text on stderr even with --json, and exit with 2 where run-time
  // failures exit with 1.
  Ended usage = run_line({"--json", "get"});
  EXPECT_EQ(usage.code, 2);
  EXPECT_TRUE(usage.err.starts_with("error: the following required arguments were not provided:"))
      << usage.err;
  EXPECT_EQ(usage.out, "");

  Ended version = run_line({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tov-cli 0.5.2\n");

  // The parser accepts any header text, so a missing colon surfaces only when the command runs:
  // exit code 1 and the capitalised "Error: " form.
  Ended bad_header = run_line({"get", "http://127.0.0.1:9/x", "-H", "nocolon", "-o", "/tmp/unused.bin"});
  EXPECT_EQ(bad_header.code, 1);
  EXPECT_EQ(bad_header.err, "Error: header `nocolon` needs `Name: value`\n");
}

} // namespace
} // namespace tov::cli
