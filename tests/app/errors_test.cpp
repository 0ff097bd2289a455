// The sentences users see for the engine's errors: each kind's own text,
// operating-system texts cleaned, HTTP client causes kept or dropped, and
// a debrid service's refusals.

#include "app/core/app/errors.hpp"

#include <gtest/gtest.h>

#include "engine/core/disk.hpp"
#include "i18n/placeholder.hpp"

namespace tov::errors {
namespace {

using download::EngineError;

// Inserted values as the English sentence carries them.
std::string shown(std::string_view text) {
  // Expected sentences are written without direction marks, so a message with an inserted value
  // passes through here before it is compared. A message compared directly, like the premium
  // refusal below, has to match character for character.
  return std::string(i18n::strip_isolate(text));
}

// The rows fix the order of the cleaning. The error number is looked for at the very end first, so
// two spaces after it are enough to keep it; then outer spaces and final full stops go. "No such
// file or directory. (os error 2)" loses the number, then the stop that came before it. Just one
// number is cut: with two in a row the inner one stays. A text that is nothing but a number comes
// out empty.
TEST(CleanOsText, CutsTheErrorNumberAndEveryFinalFullStop) {
  struct Case {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"No such file or directory. (os error 2)", "No such file or directory"},
      {"  Access denied (os error 5)", "Access denied"},
      {"Access denied (os error 5)  ", "Access denied (os error 5)"}, // not at the end
      {"broken (os error 5) later", "broken (os error 5) later"},
      {"wait...", "wait"},
      {" (os error 28)", ""},
      {"a (os error 1) b (os error 2)", "a (os error 1) b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clean_os_text(c.in), c.out) << c.in;
}

// Builds the failure field by field, so a row of the table can give it as one expression. The
// causes run from the outermost to the innermost: given "outer" and then "Connection refused", the
// sentence shows the last.
EngineError http(bool timed_out, bool connect_failed, download::HttpFailure::Stage stage,
                 std::vector<std::string> causes) {
  download::HttpFailure failure;
  failure.timed_out = timed_out;
  failure.connect_failed = connect_failed;
  failure.stage = stage;
  failure.causes = std::move(causes);
  return EngineError::http(std::move(failure));
}

// Sets the kind alone and leaves the other fields at their defaults, because the folder sentence
// takes nothing from them.
download::Refusal folder_refusal() {
  download::Refusal refusal;
  refusal.kind = download::Refusal::Kind::folder;
  return refusal;
}

// For HTTP failures the two flags are tried before the stage: a failed connection at the send
// stage reads "cannot connect", while the read_body stage without a flag reads "connection was
// lost". A cause goes in brackets after the sentence, and an empty cause leaves the brackets out.
// In the read_body row the address inside the cause is cut to its scheme and host, so the user
// name, password, path and query don't reach the user.
TEST(UserMessage, EachKindHasItsSentence) {
  using Stage = download::HttpFailure::Stage;
  struct Case {
    EngineError error;
    std::string sentence;
  } cases[] = {
      {EngineError::Status{404}, "the server answered 404 Not Found"},
      {EngineError::Throttled{503, std::nullopt},
       "the server is busy (503 Service Unavailable); try again later"},
      {EngineError::BotCheck{}, "this site lets only browsers through; Alt+click the link"},
      {EngineError::BadRange{"bytes 5-9/10"},
       "the server sent an unexpected part of the file (bytes 5-9/10)"},
      {EngineError::io(Error("Disk quota exceeded. (os error 122)")), "disk error: Disk quota exceeded"},
      {EngineError::DiskFull{}, "the disk is full"},
      {EngineError::Cancelled{}, "cancelled"},
      {EngineError::InUse{"/d/x.bin"}, "already being downloaded: /d/x.bin"},
      {EngineError::ChecksumMismatch{"SHA-256"},
       "the file's SHA-256 checksum doesn't match (the data is kept; redownload it)"},
      {EngineError::FtpReply{550, "No such file"}, "the FTP server answered 550 No such file"},
      {EngineError::Net{download::NetKind::lost, net::NetCause::text("")},
       "the connection was lost while receiving data"},
      {EngineError::Net{download::NetKind::connect,
                        net::NetCause::text("Connection refused. (os error 111)")},
       "cannot connect to the server (Connection refused)"},
      {EngineError::Net{download::NetKind::tls, net::NetCause::text("bad cert for https://x.example/")},
       "the secure connection failed (bad cert for https://x.example/)"},
      {http(true, false, Stage::other, {}), "the server did not answer in time"},
      {http(false, true, Stage::send, {"outer", "Connection refused (os error 111)"}),
       "cannot connect to the server (Connection refused)"},
      {http(false, false, Stage::read_body, {"reset at https://u:p@127.0.0.1/x?k=1"}),
       "the connection was lost while receiving data (reset at https://127.0.0.1)"},
      {http(false, false, Stage::too_many_redirects, {}), "too many redirects"},
      {http(false, false, Stage::other, {"odd"}), "network error (odd)"},
      {EngineError::Refused{folder_refusal()}, "this is a Google Drive folder, not a file"},
      {EngineError::NoCertificates{},
       "this computer has no certificates to check the server with: install the "
       "ca-certificates package, then try again"},
  };
  // The error's own message() is a different text from the user's sentence; it is printed on a
  // mismatch to tell which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(shown(user_message(c.error)), c.sentence) << c.error.message();
}

// The download's sentence for a drive short of room: what the file needs,
// what the drive has free, and what is kept free beside the file.
TEST(UserMessage, ADriveShortOfRoomSaysWhatTheFileNeedsAndWhatIsKept) {
  // Each constant uses the one declared before it, so their order matters: 1024 times 1024 is a
  // MiB, and 1024 of those are a GiB.
  constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;
  // The file must fit in what is left after the kept part. With 1 GiB free and 128 MiB kept, 896
  // MiB are left, too little for 900 MiB. On the 16 MiB drive 256 KiB are kept, which leaves 2.75
  // MiB for a 3 MiB file. In the first row less is free than is kept, so even 1 KiB is refused.
  struct Case {
    std::uint64_t free;
    std::uint64_t drive;
    std::uint64_t size;
    std::string sentence;
  } cases[] = {
      {100 * MiB, 500 * GiB, KiB,
       "not enough disk space: 1.00 KB needed, 100.00 MB free (128.00 MB are kept free)"},
      {GiB, 500 * GiB, 900 * MiB,
       "not enough disk space: 900.00 MB needed, 1.00 GB free (128.00 MB are kept free)"},
      {3 * MiB, 16 * MiB, 3 * MiB,
       "not enough disk space: 3.00 MB needed, 3.00 MB free (256.00 KB are kept free)"},
  };
  for (const auto& c : cases) {
    auto room = disk::check_room(disk::DiskInfo{"ext4", c.free, c.drive}, c.size);
    // The ASSERT has to come before error(): there is an error to read only when check_room
    // refused the file.
    ASSERT_FALSE(room.has_value()) << c.sentence;
    EXPECT_EQ(shown(user_message(room.error())), c.sentence);
  }
}

// The premium and "other" refusals start with the service's name. The unsafe name refusal speaks
// of the torrent's file instead and leaves the service out, although it is given.
TEST(UserMessage, AServiceRefusalNamesTheService) {
  download::Refusal refusal;
  refusal.kind = download::Refusal::Kind::service;
  refusal.service = "Real-Debrid";
  refusal.fault.kind = download::ServiceFault::Kind::not_premium;
  EXPECT_EQ(user_message(EngineError::Refused{refusal}), "Real-Debrid: this needs a premium account");
  // The whole fault is replaced, so nothing of the previous kind stays behind. Its last field is
  // the text to insert: a file name here, the service's own words in the next one.
  refusal.fault = {download::ServiceFault::Kind::unsafe_name, std::nullopt, "../x"};
  EXPECT_EQ(shown(service_message("Real-Debrid", refusal.fault)),
            "A file of this torrent can't be saved safely: ../x");
  refusal.fault = {download::ServiceFault::Kind::other, std::nullopt, "quota"};
  EXPECT_EQ(service_message("AllDebrid", refusal.fault), "AllDebrid: quota");
}

// The fields of NotSupported are the adapter and then the protocol, while the sentence puts the
// protocol first. Swapping them would still compile, and this row would show it.
TEST(AdapterMessage, NamesTheAdapter) {
  EXPECT_EQ(adapter_message({net::AdapterError::Down{"wlan0"}}),
            "the network adapter wlan0 is not connected");
  EXPECT_EQ(shown(adapter_message({net::AdapterError::NotSupported{"eth0", "FTP"}})),
            "FTP can't go through a chosen network adapter (eth0) yet");
}

TEST(TorrentMessage, EachKindHasItsSentence) {
  using torrent::TorrentError;
  using Kind = torrent::TorrentErrorKind;
  // The last row is a free text, which passes through unchanged; the other rows choose their
  // sentence by kind.
  struct Case {
    TorrentError error;
    std::string sentence;
  } cases[] = {
      {TorrentError(Kind::not_a_torrent), "this is not a magnet link or a .torrent file"},
      // The name alone: the layer's reason stays out of the sentence.
      {TorrentError::unsafe_name("../etc/x", "it leaves the torrent's folder"),
       "this torrent has a file name that isn't safe to write, so it wasn't added: ../etc/x"},
      {TorrentError(Kind::no_metadata), "no peer sent the torrent's file list in time"},
      {TorrentError(Kind::not_in_list), "this torrent is not in the list"},
      {TorrentError::text("listen failed: Address in use"), "listen failed: Address in use"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(torrent_message(c.error)), c.sentence) << c.error.message();
  // The name is inserted as an isolate, so that it keeps its direction.
  const std::string name = "\u05d0.bin";
  // Looks at the raw message, since shown() would strip the very marks in question. The name
  // starts with a Hebrew letter, which runs right to left; U+2066 before it and U+2069 after it
  // keep it from reordering the English words around it.
  EXPECT_NE(torrent_message(TorrentError::unsafe_name(name, "")).find("\u2066" + name + "\u2069"),
            std::string::npos);
}

} // namespace
} // namespace tov::errors
