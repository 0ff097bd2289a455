/*
 * Builds the tree of subcommands and arguments that the parser checks a command line against and
 * that error texts are framed with. Small helpers make one kind of argument each, add_subcommands
 * strings them into subcommands, and build_command adds the global json flag and the top-level
 * texts. An argument's id and the type its check produces are a contract with read_variant in
 * cli_command.cpp, so a change to either belongs in both places. Each call builds a fresh tree;
 * only the default texts are kept between calls.
 */
#include "cli/command.hpp"

#include <utility>

#include <fmt/format.h>

#include "cli/values.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::cli {

namespace {

constexpr std::string_view k_guide = "https://tolvane.org/help/command-line.html";
constexpr std::string_view k_ffmpeg_publisher = "BtbN";

// Used as it stands and not as a format string: fmt::format would take the braces of the error
// object for a replacement field.
constexpr std::string_view k_json_help = "Print JSON for programs: one object per line (`progress` events, "
                                         "then `done`, `paused` or `stopped`, for a "
                                         "download; one object for a question), `{\"error\": …}` on failure";

// The engine's default connection count as text, made once per process.
const std::string& default_connections_text() {
  // Taken from the engine's settings, so the command line's default follows the engine's when that
  // changes. Callers copy the text into their argument.
  static const std::string text = fmt::format("{}", download::default_settings().connections);
  return text;
}

// A default is held as text, like something the user typed, so the number is formatted here.
const std::string& default_from_text() {
  static const std::string text = fmt::format("{}", std::uint64_t{1});
  return text;
}

// Makes a group name from a subcommand name: each dash is dropped and the letter after it raised,
// so "install-gallery-dl" becomes "InstallGalleryDl". Only ASCII a to z change; a digit is copied
// and uses up the pending capital. An empty name stays empty.
std::string upper_camel(std::string_view name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '-') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// Has neither a short nor a long name and is required from the start. The id is what the value is
// looked up by later; value_name is separate from it.
Arg positional(std::string id, std::string value_name, ValueCheck check, std::string help) {
  Arg arg;
  arg.id = std::move(id);
  arg.value_name = std::move(value_name);
  arg.required = true;
  arg.check = std::move(check);
  arg.help = std::move(help);
  return arg;
}

// The value name is made from the id and not from the long name: the id "headers" with the long
// name "header" gives HEADERS. With no default text the option may be missing from the matches,
// which the reading side has to allow for.
Arg option(std::string id, std::optional<char> short_name, std::string long_name, ValueCheck check,
           std::optional<std::string> default_text, std::string help) {
  Arg arg;
  // Copied before the id is moved into the argument further down; the other order would leave
  // nothing to raise to capitals.
  arg.value_name = id;
  for (char& c : arg.value_name)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  arg.id = std::move(id);
  arg.short_name = short_name;
  arg.long_name = std::move(long_name);
  arg.check = std::move(check);
  arg.default_text = std::move(default_text);
  arg.help = std::move(help);
  return arg;
}

// Takes no check and no default text. The id and the long name may differ, as in "auto_subs" for
// --auto-subs; the reading side uses the id.
Arg flag(std::string id, std::string long_name, std::string help) {
  Arg arg;
  arg.id = std::move(id);
  arg.long_name = std::move(long_name);
  arg.action = Action::flag;
  arg.help = std::move(help);
  return arg;
}

// Makes a further use of the option add a value instead of standing alone, which is why such
// options are read with Fields::list.
Arg repeatable(Arg arg) {
  arg.action = Action::append;
  return arg;
}

// Either required or defaulting to the current folder, never both. Both ways satisfy the reading
// side, which treats "output" as a required path in every subcommand that has it.
Arg output(std::string help, bool required = false) {
  Arg arg = option("output", 'o', "output", output_check(), std::nullopt, std::move(help));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  // GCC 12 sees an overlapping copy in assigning a one-character literal
  // where there is none (GCC bug 105329).
  if (required)
    arg.required = true;
  else
    arg.default_text = ".";
#pragma GCC diagnostic pop
  return arg;
}

Arg connections() {
  return option("connections", 'c', "connections", connections_check(), default_connections_text(),
                "Maximum connections (1 to 128)");
}

Arg from() {
  return option("from", std::nullopt, "from", count_check(), default_from_text(), "The first entry (from 1)");
}

// Has no default, so leaving it out arrives as nullopt, which means no limit and not zero.
Arg count() {
  return option("count", std::nullopt, "count", count_check(), std::nullopt,
                "How many entries at most (none: to the end of the list)");
}

// Required through positional(), and both `many` and the append action are set so that several ids
// can follow one command. They are read back as one list.
Arg ids() {
  Arg arg = positional("ids", "IDS", count_check(), "Download ids");
  arg.many = true;
  arg.action = Action::append;
  return arg;
}

// Puts the arguments' ids into one group named after the subcommand: "video-info" with a url gives
// the group VideoInfo holding "url". A subcommand without arguments gets no group.
Command subcommand(std::string name, std::string about, std::vector<Arg> args) {
  Command command;
  command.name = std::move(name);
  command.about = std::move(about);
  if (!args.empty()) {
    // Uses command.name because the parameter `name` has been moved from by now. The ids are
    // likewise copied into the group before the arguments are moved below.
    ArgGroup group{upper_camel(command.name), {}};
    for (const Arg& arg : args)
      group.members.push_back(arg.id);
    command.groups.push_back(std::move(group));
  }
  command.args = std::move(args);
  return command;
}

} // namespace

// Appends to the given command, so calling it twice on one command would list every subcommand
// twice. A new subcommand also needs a struct in the CliCommand variant and a branch in
// read_variant; without the branch it parses and then ends as not recognized.
void add_subcommands(Command& command) {
  auto add = [&](std::string name, std::string about, std::vector<Arg> args = {}) {
    command.subcommands.push_back(subcommand(std::move(name), std::move(about), std::move(args)));
  };

  // The url goes through address_check and is read as a url::Url, while the video and gallery
  // commands below take theirs as plain text. The dns option has the default "system" and is read
  // as required; checksum and adapter have none and may be absent.
  add("get", "Download a URL. Ctrl+C pauses; continue later with `resume`",
      {
          positional("url", "URL", address_check(),
                     "The address to download (http, https, ftp, ftps or ftpes)"),
          output("Folder to save into (name from the server), or a file path ending in a name"),
          connections(),
          repeatable(option("headers", 'H', "header", text_check(), std::nullopt,
                            "Extra request header, e.g. \"Referer: https://example.com/\" (repeatable)")),
          option("checksum", std::nullopt, "checksum", checksum_check(), std::nullopt,
                 "The finished file must have this hash: hex MD5 / SHA-1 / SHA-256 / SHA-512 / CRC32, "
                 "optionally "
                 "named (\"sha256:…\")"),
          option("dns", std::nullopt, "dns", dns_check(), "system",
                 "The DNS that looks the names up: \"system\" (the default); a service and how to ask it, "
                 "\"cloudflare-https\", \"quad9-tls\", \"google-plain\", \"adguard-https\", \"nextdns-tls\"; "
                 "DNS "
                 "servers' addresses, \"9.9.9.9,149.112.112.112\"; or a DNS-over-HTTPS address, "
                 "\"https://doh.example.com/dns-query\". No falling back to the system's DNS"),
          option("adapter", std::nullopt, "adapter", text_check(), std::nullopt,
                 "The network adapter every connection goes through (#35): its name (\"Ethernet\", \"wg0\") "
                 "or one "
                 "of its addresses. When it isn't there or has no address, nothing is sent and the download "
                 "fails"),
          flag("direct", "direct",
               "Download the address itself, never through a debrid account. Without it, a link from a file "
               "host "
               "that an account in the app's Options → Accounts takes goes through that account, as in the "
               "app"),
      });
  add("status", "The running app's downloads, as JSON (automation API; turn it on with `api on`)");
  add("install-ytdlp",
      "Install (or update) yt-dlp for video downloads: its checksum list is verified against "
      "yt-dlp's signing key, the program against that list");
  add("install-ffmpeg",
      fmt::format("Install (or update) ffmpeg, for the video qualities that merge video and audio: {}'s LGPL "
                  "build, checked against its release's SHA-256 list (Windows; elsewhere the system's)",
                  k_ffmpeg_publisher));
  add("install-gallery-dl",
      "Install (or update) gallery-dl for image galleries: its checksum list is verified "
      "against its author's signing key, the program against that list (Windows and Linux "
      "x86-64)");
  // The limit is read as an optional number, so leaving it out puts no bound on the files.
  add("gallery-get", "Download an image gallery's files with gallery-dl (needs `install-gallery-dl`)",
      {
          positional("url", "URL", text_check(),
                     "The gallery's address (a Wikimedia Commons category, a Flickr album, ...)"),
          output("Folder to save into: a folder named after the gallery is made there"),
          option("limit", std::nullopt, "limit", count_check(), std::nullopt,
                 "At most this many files (the first the site lists)"),
          option("adapter", std::nullopt, "adapter", text_check(), std::nullopt,
                 "The network adapter gallery-dl goes through (#35), as `get --adapter`"),
      });
  add("video-info", "What video a page holds, and the choices to download (needs `install-ytdlp`)",
      {positional("url", "URL", text_check(), "The page's address (YouTube, Vimeo, ...)")});
  // The defaults are ordinary strings by the time they are read: "none" for subs reaches VideoGet
  // as that word and not as a missing value. The default "b" picks a ready single file, so it
  // needs no merging.
  add("video-get", "Download a video with yt-dlp (needs `install-ytdlp`)",
      {
          positional("url", "URL", text_check(), "The page's address"),
          option(
              "format", 'f', "format", text_check(), "b",
              "Which quality: a choice's selector from `video-info` (e.g. \"b[height=360]\"); \"b\" is the "
              "best "
              "single file; \"ba\" the sound alone as the site has it (not converted); \"mp3:320\", "
              "\"mp3:256\", "
              "\"mp3:192\" or \"mp3:128\" the sound as an MP3 at that bitrate, \"mp3:0\" at its best "
              "variable "
              "one; \"opus:\" as Opus; \"flac:\" as FLAC (lossless, but it can't add quality a lossy source "
              "doesn't have). Conversions need ffmpeg"),
          output("Folder to save into"),
          option("subs", std::nullopt, "subs", text_check(), "none",
                 "Subtitles to save beside the video: language codes from `video-info`, separated by commas "
                 "(\"en,fr\"), \"all\" for every one the uploader gave, or \"none\""),
          flag("auto_subs", "auto-subs",
               "Take the subtitles from the site's automatic captions instead of the "
               "uploader's"),
          flag("embed_subs", "embed-subs",
               "Put the subtitles into the video file instead of beside it (needs ffmpeg; MP4/MKV)"),
          option(
              "adapter", std::nullopt, "adapter", text_check(), std::nullopt,
              "The network adapter yt-dlp (and the ffmpeg it starts) goes through (#35), as `get --adapter`"),
      });
  add("playlist-info", "The videos of a playlist or a channel, listed as they come (needs `install-ytdlp`)",
      {positional("url", "URL", text_check(), "The playlist's or channel's address"), from(), count()});
  // The default selector differs from that of `video-get`: it asks for the best video and the best
  // sound, to be merged, and falls back to the best single file after the slash.
  add("playlist-get", "Download a playlist's or channel's videos one after another (needs `install-ytdlp`)",
      {
          positional("url", "URL", text_check(), "The playlist's or channel's address"),
          option("format", 'f', "format", text_check(), "bv*+ba/b",
                 "One quality for all: a selector such as \"bv*[height<=720]+ba/b[height<=720]\", \"ba\", "
                 "\"mp3:0\" (as for `video-get`); by default each video's best"),
          output("Folder to save into: a folder named after the list is made there"),
          from(),
          count(),
      });
  // The one use of output() as a required option: it names a file to write, so the current folder
  // would be no useful default.
  add("torrent-create", "Make a .torrent of a file or folder (no trackers; peers find it through the DHT)",
      {
          positional("path", "PATH", path_check(), "The file or folder to share"),
          output("The .torrent file to write", true),
      });
  add("torrent-info", "What a torrent holds: its name, files (numbered) and size",
      {positional("source", "SOURCE", text_check(), "A magnet link or a .torrent file")});
  // Made ahead of the list below because option() has no parameter for the delimiter. With it
  // "0,2" is two numbers, each stored on its own as the list of std::uint64_t expects. No default
  // is given: absence is what selects every file.
  Arg files =
      repeatable(option("files", std::nullopt, "files", count_check(), std::nullopt,
                        "Only these files, by their numbers in `torrent-info` (e.g. 0,2); all by default"));
  files.delimiter = ',';
  add("torrent-get", "Download a torrent",
      {
          positional("source", "SOURCE", text_check(), "A magnet link or a .torrent file"),
          output("Folder to save into"),
          std::move(files),
          option("seconds", std::nullopt, "seconds", count_check(), std::nullopt,
                 "Stop after this many seconds (a test run)"),
          flag("use_existing", "use-existing",
               "Use the torrent's files already in the folder: what matches the torrent is kept, the rest "
               "downloaded into them. Without it, such files stop the download"),
      });
  // These four differ in name and help only. Each calls ids() for an argument of its own and is
  // read into a struct with one list of ids.
  add("pause", "Pause downloads in the running app, by their ids from `status` (automation API)", {ids()});
  add("start", "Start (or resume) downloads in the running app, by id (automation API)", {ids()});
  add("remove", "Take downloads off the running app's list, keeping their files (automation API)", {ids()});
  add("delete", "Take downloads off the running app's list and delete their files (automation API)", {ids()});
  add("pair", "Show a new code that pairs a phone or a browser with the running app's remote control (#141, "
              "#157): its address, the code and a QR code to scan");
  // send_api compares the text with "on" and takes everything else as off, so turning down other
  // words is up to the check given here.
  add("api", "Turn the running app's automation API on or off (off by default)",
      {positional("state", "STATE", on_off_check(), "on or off")});
  // There is no output option, since the state file is the only path the command reads. Its
  // connections and headers are built like those of `get` and carry the same ids.
  add("resume", "Continue a paused or interrupted download from its `.tov.json` state file",
      {
          positional("state", "STATE", path_check(), "The `<file>.tov.json` next to the unfinished download"),
          connections(),
          repeatable(option("headers", 'H', "header", text_check(), std::nullopt,
                            "Extra request header, e.g. \"Cookie: id=1\" (repeatable)")),
          flag("direct", "direct",
               "Continue from the address itself, never through a debrid account (see `get`)"),
      });
}

// Expects `bare` to carry the name already; the other top-level texts and switches are set here.
// Both parse_command_line and format_error start from such a bare command, so an error is framed
// with the same tree that was parsed against.
Command build_command(Command bare) {
  Command command = std::move(bare);
  command.groups.push_back({"Cli", {"json"}});
  Arg json = flag("json", "json", std::string(k_json_help));
  // The flag is declared once, here, and no subcommand repeats it. cli_from_matches reads it from
  // the top-level matches and fails when it has no value there.
  json.global = true;
  command.args.push_back(std::move(json));
  add_subcommands(command);
  command.version = std::string(k_version);
  command.subcommand_required = true;
  command.help_when_no_arguments = true;
  command.about = "Tolvane command line";
  command.long_about =
      fmt::format("Tolvane command line: downloads, videos and torrents without the window, and "
                  "the running app's automation API. Guide: {}",
                  k_guide);
  return command;
}

// Fills in the text of an error that was made after the parse, such as those of read_variant. An
// error that has its text already is left alone, so a second call changes nothing. The whole tree
// is built again for the frame, a cost paid only on failure.
void format_error(ParserError& error) {
  if (!error.rendered.empty())
    return;
  Command bare;
  bare.name = std::string(k_command_name);
  Command command = build_command(std::move(bare));
  error.rendered = error_frame(command, {}, command.name, error.message);
}

} // namespace tov::cli
