// Every kind of engine error: its exact text and whether it is retried.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/engine_error.hpp"

namespace tov::download {
namespace {

// Two parameterized suites do most of the work: one table pairs an error with the complete text
// its message() must give, the other with the answers expected from is_transient and is_permanent.
// Small helpers fill in an HttpFailure or a Refusal, so that a row states only what it is about.
// googletest hands the rows over one at a time through GetParam(), so each row passes or fails as
// a test of its own and none depends on another. A last test, outside the tables, covers copying
// and comparing errors.
HttpFailure http(bool timed_out, bool connect_failed, HttpFailure::Stage stage,
                 std::vector<std::string> causes = {}) {
  // The members are set by position, and the first two are both bools, so swapping them would
  // still compile and quietly change what a row tests. The fault keeps its default here;
  // with_fault sets it. The summary "request failed" appears in none of the expected texts, so a
  // message that printed it would fail its row.
  return HttpFailure{timed_out, connect_failed, stage, "request failed", std::move(causes)};
}

// Makes the kind of Refusal that stems from an unlocking service. The service's name is fixed,
// which is why the expected texts of these rows start with "AllDebrid: ".
Refusal service(ServiceFault::Kind kind, std::string text = {}) {
  // The fault's text matters only to some kinds: limit_reached has wording of its own and is
  // tested without a text, other prints the text alone, and unsafe_name puts it after a fixed
  // phrase.
  return Refusal{Refusal::Kind::service, {}, "AllDebrid", ServiceFault{kind, std::nullopt, std::move(text)}};
}

struct TextCase {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores, as googletest requires.
  const char* name;
  EngineError error;
  std::string text;
};

class Texts : public testing::TestWithParam<TextCase> {};

// One body serves all rows: a new kind of error needs a new row in the table below, not a new
// test.
TEST_P(Texts, Exact) {
  // The whole string is compared, so a changed space or full stop fails too. That is intended: the
  // FTP row keeps the full stop of the server's reply, while the system cause "Connection refused.
  // (os error 111)" must lose both its full stop and its code.
  EXPECT_EQ(GetParam().error.message(), GetParam().text);
}

using S = HttpFailure::Stage;
using E = EngineError;

INSTANTIATE_TEST_SUITE_P(
    Kinds, Texts,
    testing::Values(
        TextCase{"http_without_causes", E::http(http(false, false, S::other)), "network error"},
        TextCase{"http_os_cause_cleaned",
                 E::http(http(false, true, S::other, {"outer", "Connection refused. (os error 111)"})),
                 "cannot connect to the server (Connection refused)"},
        TextCase{"http_cause_with_address",
                 E::http(http(false, false, S::read_body, {"bad https://u:p@h/x"})),
                 "the connection was lost while receiving data (bad https://h)"},
        TextCase{"http_timeout_wins", E::http(http(true, true, S::other)),
                 "the server did not answer in time"},
        TextCase{"http_redirects", E::http(http(false, false, S::too_many_redirects, {"too many redirects"})),
                 "too many redirects"},
        TextCase{"http_redirect_refused",
                 E::http(http(false, false, S::redirect, {"a redirect to a ftp address is not followed"})),
                 "the redirect was refused (a redirect to a ftp address is not followed)"},
        TextCase{"status_404", E::Status{404}, "server answered 404 Not Found"},
        TextCase{"status_499", E::Status{499}, "server answered 499 <unknown status code>"},
        TextCase{"bot_check", E::BotCheck{}, "the site's bot check refused the download"},
        TextCase{"throttled", E::Throttled{429, std::nullopt}, "server busy (429 Too Many Requests)"},
        TextCase{"bad_range", E::BadRange{"bytes 5-9/10"}, "server sent an unexpected range: bytes 5-9/10"},
        TextCase{"short_body", E::ShortBody{}, "connection closed before the segment was complete"},
        TextCase{"file_changed", E::FileChanged{}, "the file changed on the server"},
        TextCase{"no_ranges", E::NoRanges{}, "the server does not support ranges"},
        TextCase{"bad_state", E::BadState{"the size changed"}, "cannot resume: the size changed"},
        TextCase{"io_os", E::io(Error::from_errno(EACCES, "open")),
                 "disk: open: Permission denied (os error 13)"},
        TextCase{"io_plain", E::io(Error("part file still in use")), "disk: part file still in use"},
        TextCase{"no_space", E::NoSpace{1023, 1024},
                 "not enough disk space: 1023 bytes needed, 1.00 KB free"},
        TextCase{"no_space_none_free", E::NoSpace{1024, 0},
                 "not enough disk space: 1.00 KB needed, 0 bytes free"},
        TextCase{"disk_full", E::DiskFull{}, "the disk is full"},
        TextCase{"too_big", E::TooBigForDrive{5ull << 30, "FAT32"},
                 "5.00 GB is too big for this FAT32 drive (files up to 4 GB)"},
        TextCase{"cancelled", E::Cancelled{}, "cancelled"},
        TextCase{"in_use", E::InUse{"/d/a.zip"}, "already being downloaded: /d/a.zip"},
        TextCase{"destination", E::DestinationUnavailable{"/mnt/x"},
                 "the folder /mnt/x is not available (drive removed or network share offline?)"},
        TextCase{"destination_gone", E::DestinationUnavailable{"/mnt/x", ENODEV},
                 "the folder /mnt/x is not available (drive removed or network share offline?)"},
        TextCase{"destination_denied", E::DestinationUnavailable{"/root/x", EACCES},
                 "the folder /root/x is not available (Permission denied)"},
        TextCase{"destination_file_in_the_way", E::DestinationUnavailable{"/d/f/x", ENOTDIR, "/d/f"},
                 "the folder /d/f/x is not available (/d/f is a file, not a folder)"},
        TextCase{"drive_gone", E::DriveGone{}, "the drive or network share is no longer available"},
        TextCase{
            "path_too_long_invalid_utf8", E::PathTooLong{"/d/\xff.zip"},
            "the path is too long for Linux: /d/\xef\xbf\xbd.zip (a path may have at most 4095 bytes, and "
            "the part file adds 9)"},
        TextCase{
            "name_too_long", E::PathTooLong{"/d/n.zip", PathLimit::name},
            "the path is too long for Linux: /d/n.zip (a name may have at most 255 bytes, and the part file "
            "adds 9 to the file's)"},
        TextCase{"web_page", E::GotWebPage{},
                 "the server sent a web page instead of the file (sign-in needed or the link expired?)"},
        TextCase{"ranges_unavailable", E::RangesUnavailable{}, "the server did not send the requested part"},
        TextCase{"link_expired", E::LinkExpired{},
                 "the download link has expired (refresh the download address)"},
        TextCase{"slow", E::SlowConnection{}, "much slower than the other connections; reconnecting"},
        TextCase{"checksum", E::ChecksumMismatch{"SHA-256"},
                 "the file's SHA-256 checksum doesn't match (the data is kept; redownload it)"},
        TextCase{"ftp_keeps_full_stop", E::FtpReply{550, "No such file."},
                 "the FTP server answered 550 No such file."},
        TextCase{"net_empty_cause", E::Net{NetKind::lost, {}},
                 "the connection was lost while receiving data"},
        TextCase{"net_cause", E::Net{NetKind::tls, net::NetCause::text("bad certificate")},
                 "the secure connection failed (bad certificate)"},
        TextCase{"bad_address", E::BadAddress{"its path holds a control character"},
                 "the address cannot be used: its path holds a control character"},
        TextCase{"refused_service", E::Refused{service(ServiceFault::Kind::limit_reached)},
                 "AllDebrid: the limit for this file host is used up for now"},
        TextCase{"refused_other", E::Refused{service(ServiceFault::Kind::other, "Quota: 0.")},
                 "AllDebrid: Quota: 0."},
        TextCase{"refused_unsafe", E::Refused{service(ServiceFault::Kind::unsafe_name, "../x")},
                 "AllDebrid: a file's name can't be written safely: ../x"},
        TextCase{"refused_drive", E::Refused{Refusal{Refusal::Kind::drive, "quota", {}, {}}},
                 "Google Drive won't give this file now: quota"},
        TextCase{"refused_sign_in", E::Refused{Refusal{Refusal::Kind::sign_in, {}, {}, {}}},
                 "this Google Drive file needs you to sign in: sign in to Google in your browser, then "
                 "download it from there"},
        TextCase{"refused_no_access", E::Refused{Refusal{Refusal::Kind::no_access, {}, {}, {}}},
                 "your Google account has no access to this file, or its owner turned off downloading"},
        TextCase{"refused_folder", E::Refused{Refusal{Refusal::Kind::folder, {}, {}, {}}},
                 "this is a Google Drive folder, not a file"}),
    [](const auto& info) { return info.param.name; });

// Takes the failure by value, so the change is made to the caller's copy and the call can stand
// directly inside a table row.
HttpFailure with_fault(HttpFailure failure, HttpFailure::Fault fault) {
  failure.fault = fault;
  return failure;
}

// The two flags answer separate questions. An error may be neither transient nor permanent, as the
// rows for status 501 and FTP reply 550 show, but no row expects both.
struct RetryCase {
  const char* name;
  EngineError error;
  bool transient;
  // False unless a row says otherwise, so a row that leaves it out still asserts that its error is
  // not permanent.
  bool permanent = false;
};

class Transient : public testing::TestWithParam<RetryCase> {};

TEST_P(Transient, DecidedByKind) {
  // Both checks are EXPECT, not ASSERT, so a wrong first answer does not hide the second.
  EXPECT_EQ(is_transient(GetParam().error), GetParam().transient);
  EXPECT_EQ(is_permanent(GetParam().error), GetParam().permanent);
}

// Rows that differ in one detail show what decides. Stage build alone is permanent, but with the
// timeout flag it is transient. A failed connection at stage send is transient until a certificate
// fault is added, which makes it permanent. A bare Status of 503 is not transient, while Throttled
// with the same 503 is. Among FTP replies 421, 426 and 451 are transient and 550 is not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Transient,
    testing::Values(
        RetryCase{"status_500", E::Status{500}, true}, RetryCase{"status_502", E::Status{502}, true},
        RetryCase{"status_504", E::Status{504}, true}, RetryCase{"status_501", E::Status{501}, false},
        RetryCase{"status_503", E::Status{503}, false},
        RetryCase{"throttled", E::Throttled{503, std::nullopt}, true},
        RetryCase{"short_body", E::ShortBody{}, true},
        RetryCase{"http_send", E::http(http(false, false, S::send)), true},
        RetryCase{"http_connect", E::http(http(false, true, S::send)), true},
        RetryCase{"http_read", E::http(http(false, false, S::read_body)), true},
        RetryCase{"http_decode", E::http(http(false, false, S::decode_body)), false, true},
        RetryCase{"http_redirect", E::http(http(false, false, S::redirect)), false, true},
        RetryCase{"http_build", E::http(http(false, false, S::build)), false, true},
        RetryCase{"http_timeout", E::http(http(true, false, S::build)), true},
        RetryCase{"http_certificate",
                  E::http(with_fault(http(false, true, S::send), HttpFailure::Fault::certificate)), false,
                  true},
        RetryCase{"http_protocol",
                  E::http(with_fault(http(false, false, S::other), HttpFailure::Fault::protocol)), false,
                  true},
        RetryCase{"ftp_421", E::FtpReply{421, ""}, true}, RetryCase{"ftp_426", E::FtpReply{426, ""}, true},
        RetryCase{"ftp_451", E::FtpReply{451, ""}, true}, RetryCase{"ftp_550", E::FtpReply{550, ""}, false},
        RetryCase{"net_lost", E::Net{NetKind::lost, {}}, true},
        RetryCase{"net_connect", E::Net{NetKind::connect, net::NetCause::text("refused")}, true},
        RetryCase{"net_tls", E::Net{NetKind::tls, {}}, false, true},
        RetryCase{"no_certificates", E::NoCertificates{}, false, true},
        RetryCase{"bad_address", E::BadAddress{"its path holds a control character"}, false, true},
        RetryCase{"bad_range", E::BadRange{"bytes 0-9/+10"}, false},
        RetryCase{"service_down", E::Refused{service(ServiceFault::Kind::service_down)}, true},
        RetryCase{"service_requests", E::Refused{service(ServiceFault::Kind::too_many_requests)}, true},
        RetryCase{"service_premium", E::Refused{service(ServiceFault::Kind::not_premium)}, false},
        RetryCase{"cancelled", E::Cancelled{}, false}, RetryCase{"disk_full", E::DiskFull{}, false}),
    [](const auto& info) { return info.param.name; });

TEST(EngineErrorCopy, SharesTheLowLevelErrorAndComparesByValue) {
  EngineError a = E::io(Error::from_errno(EIO, "write"));
  EngineError b = a;
  // The copy must carry the same low-level error as its source; get_if reaches it because both
  // hold the Io kind.
  EXPECT_EQ(a.get_if<E::Io>()->error, b.get_if<E::Io>()->error);
  // The right-hand side is built afresh and has nothing in common with a but its content, so
  // equality cannot rest on the two being copies.
  EXPECT_EQ(a, E::io(Error::from_errno(EIO, "write")));
  // Only the errno differs here, EIO against ENOSPC, with the same "write" context: the code has
  // to take part in the comparison.
  EXPECT_NE(a, E::io(Error::from_errno(ENOSPC, "write")));
}

} // namespace
} // namespace tov::download
