// Google Drive links, their direct addresses, refusals, and the warning and
// error pages Drive answers with.

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/download/gdrive.hpp"

namespace tov::gdrive {
namespace {

using download::Refusal;

// The links below are built from this one id, and the parameterised test compares every classified
// link's id with it. A case that should classify must therefore contain k_id whole. A case that
// needs another id, such as the 24-character cut, can only expect no link.
const std::string k_id = "1AbCdEfGhIjKlMnOpQrStUvWxYz012345"; // 33 characters

// Turns a test's literal into the Url that the functions under test take. An address that does not
// parse marks the running test as failed and prints the text.
url::Url gdrive_address(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // EXPECT_TRUE records a failure but does not leave the function, so an empty optional still
  // reaches this line. The fixed address keeps the helper from dereferencing it.
  return parsed ? *parsed : *url::Url::parse("https://invalid.example/");
}

// Reads a whole file of the engine fixtures into memory. Binary mode keeps the bytes as stored,
// with no line-end translation. A file that cannot be opened fails the expectation and gives an
// empty string instead of stopping the test.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TOV_TEST_FIXTURES) + "/engine/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps "no address" apart from an address while turning the Url into text, so that results
// compare directly with the optional strings in the tables and a mismatch prints readable
// addresses.
std::optional<std::string> text_of(const std::optional<url::Url>& address) {
  if (!address)
    return std::nullopt;
  return address->serialize();
}

// One link with the answers of several functions to it. An empty kind means classify_link gives
// nothing, and the account is then not compared. An empty direct means direct_url gives nothing,
// which is also the expected answer for folders, although they do classify.
struct LinkCase {
  const char* name;
  std::string address;
  std::optional<DriveKind> kind;
  std::optional<std::string> account;
  std::optional<std::string> direct;
  // Kept apart from kind and direct because it follows neither. The case "confirmed_download" has
  // no kind and no direct address, yet is a Drive link, while the folder cases have a kind and are
  // not.
  bool is_link; // is_drive_link
};

class DriveLinks : public testing::TestWithParam<LinkCase> {};

// Puts one address through all the link functions, so that a change to one of them which breaks
// its agreement with the others shows up in the same case.
TEST_P(DriveLinks, ClassifyAndDirectAddress) {
  const auto& c = GetParam();
  const auto a = gdrive_address(c.address);
  const auto link = classify_link(a);
  // Folding the link into an optional kind lets one comparison catch both a wrong kind and a link
  // that was found or missed against expectation.
  EXPECT_EQ(link ? std::optional(link->kind) : std::nullopt, c.kind);
  if (link) {
    EXPECT_EQ(link->id, k_id);
    EXPECT_EQ(link->account, c.account);
  }
  EXPECT_EQ(text_of(direct_url(a)), c.direct);
  EXPECT_EQ(is_drive_link(a), c.is_link);
  // folder_check must answer for folder links and for nothing else. Files, documents and
  // unclassified addresses all have to come back empty.
  EXPECT_EQ(folder_check(a).has_value(), c.kind == DriveKind::folder);
  // Rewriting must settle after one step. If direct_url accepted its own result, a caller that
  // applies it to whatever address it holds could not tell a finished address from one still to be
  // rewritten. This covers the file addresses as well as the document exports.
  if (auto direct = direct_url(a)) {
    EXPECT_EQ(direct_url(*direct), std::nullopt) << "a direct address is direct already";
  }
}

// Initialised from k_id, so it has to stay below it: strings at namespace scope in one source file
// are initialised in the order they are written. Cases append further pairs to the end, which
// fixes their place after confirm=t.
const std::string k_direct =
    "https://drive.usercontent.google.com/download?id=" + k_id + "&export=download&confirm=t";

// The direct address moves to the content host but keeps scheme and port, so http on 8080 stays
// so, while an explicit 443 on https vanishes as the default. Sign-in data, fragment and unrelated
// pairs such as usp are dropped. An account in the path becomes authuser, and an authuser in the
// query wins: /u/1/ with authuser=3 gives 3. Two id pairs are refused even when they are equal,
// and so is an action such as /copy. The lambda names each test, so names must be unique within a
// suite instantiation.
INSTANTIATE_TEST_SUITE_P(
    Files, DriveLinks,
    testing::Values(
        LinkCase{"view", "https://drive.google.com/file/d/" + k_id + "/view", DriveKind::file, std::nullopt,
                 k_direct, true},
        LinkCase{"resourcekey_after_confirm",
                 "https://drive.google.com/file/d/" + k_id + "/view?usp=sharing&resourcekey=0-Rk",
                 DriveKind::file, std::nullopt, k_direct + "&resourcekey=0-Rk", true},
        LinkCase{"id_of_24_characters", "https://drive.google.com/file/d/" + k_id.substr(0, 24) + "/view",
                 std::nullopt, std::nullopt, std::nullopt, false},
        LinkCase{"id_with_full_stop", "https://drive.google.com/file/d/" + k_id + ".x/view", std::nullopt,
                 std::nullopt, std::nullopt, false},
        LinkCase{"account_in_path", "https://drive.google.com/file/u/1/d/" + k_id + "/view", DriveKind::file,
                 "1", k_direct + "&authuser=1", true},
        LinkCase{"authuser_replaces_path_account",
                 "https://drive.google.com/file/u/1/d/" + k_id + "/view?authuser=3", DriveKind::file, "3",
                 k_direct + "&authuser=3", true},
        LinkCase{"bare_file", "https://drive.google.com/file/d/" + k_id, DriveKind::file, std::nullopt,
                 k_direct, true},
        LinkCase{"file_on_docs_host", "https://docs.google.com/file/d/" + k_id + "/edit", DriveKind::file,
                 std::nullopt, k_direct, true},
        LinkCase{"unknown_file_action", "https://drive.google.com/file/d/" + k_id + "/copy", std::nullopt,
                 std::nullopt, std::nullopt, false},
        LinkCase{"uc_with_id", "https://drive.google.com/uc?id=" + k_id + "&export=download", DriveKind::file,
                 std::nullopt, k_direct, true},
        LinkCase{"open_with_two_ids", "https://drive.google.com/open?id=" + k_id + "&id=" + k_id,
                 std::nullopt, std::nullopt, std::nullopt, false},
        LinkCase{"confirmed_download",
                 "https://drive.usercontent.google.com/download?id=" + k_id + "&confirm=t", std::nullopt,
                 std::nullopt, std::nullopt, true},
        LinkCase{"host_in_capitals_and_port_443", "https://DRIVE.Google.com:443/file/d/" + k_id + "/view",
                 DriveKind::file, std::nullopt, k_direct, true},
        LinkCase{"ftp_is_not_drive", "ftp://drive.google.com/file/d/" + k_id + "/view", std::nullopt,
                 std::nullopt, std::nullopt, false},
        LinkCase{"other_host", "https://example.com/file/d/" + k_id + "/view", std::nullopt, std::nullopt,
                 std::nullopt, false},
        LinkCase{"sign_in_and_fragment_dropped", "https://me:pw@drive.google.com/file/d/" + k_id + "/view#x",
                 DriveKind::file, std::nullopt, k_direct, true},
        LinkCase{"scheme_and_port_kept", "http://drive.google.com:8080/file/d/" + k_id + "/view",
                 DriveKind::file, std::nullopt,
                 "http://drive.usercontent.google.com:8080/download?id=" + k_id +
                     "&export=download&confirm=t",
                 true},
        LinkCase{"root", "https://drive.google.com/", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

// Documents stay on the docs host and get an export address with a format for their kind: docx,
// xlsx or pptx. Drawings differ, with the format in the path as /export/png. The account is still
// reported but is left out of the export address, whereas a resource key is carried over. A
// segment after the action makes the link unknown, and the same path on drive.google.com is not a
// document.
INSTANTIATE_TEST_SUITE_P(
    Documents, DriveLinks,
    testing::Values(
        LinkCase{"document_with_account", "https://docs.google.com/document/u/0/d/" + k_id + "/edit",
                 DriveKind::document, "0",
                 "https://docs.google.com/document/d/" + k_id + "/export?format=docx", true},
        LinkCase{"spreadsheet", "https://docs.google.com/spreadsheets/d/" + k_id + "/htmlview?resourcekey=k",
                 DriveKind::spreadsheets, std::nullopt,
                 "https://docs.google.com/spreadsheets/d/" + k_id + "/export?format=xlsx&resourcekey=k",
                 true},
        LinkCase{"presentation", "https://docs.google.com/presentation/d/" + k_id + "/preview",
                 DriveKind::presentation, std::nullopt,
                 "https://docs.google.com/presentation/d/" + k_id + "/export?format=pptx", true},
        LinkCase{"drawing", "https://docs.google.com/drawings/d/" + k_id + "/edit?authuser=2",
                 DriveKind::drawings, "2", "https://docs.google.com/drawings/d/" + k_id + "/export/png",
                 true},
        LinkCase{"trailing_slash", "https://docs.google.com/document/d/" + k_id + "/", DriveKind::document,
                 std::nullopt, "https://docs.google.com/document/d/" + k_id + "/export?format=docx", true},
        LinkCase{"four_segments", "https://docs.google.com/document/d/" + k_id + "/edit/extra", std::nullopt,
                 std::nullopt, std::nullopt, false},
        LinkCase{"document_on_file_host", "https://drive.google.com/document/d/" + k_id + "/edit",
                 std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

// Folders classify but have no direct address. The account is read only before "mobile":
// /drive/u/2/mobile/folders/ gives "2", and /drive/mobile/u/2/folders/ is no link at all. Unlike
// the document paths, a folder path may go on after the id.
INSTANTIATE_TEST_SUITE_P(
    Folders, DriveLinks,
    testing::Values(LinkCase{"mobile_with_account",
                             "https://drive.google.com/drive/u/2/mobile/folders/" + k_id, DriveKind::folder,
                             "2", std::nullopt, false},
                    LinkCase{"more_segments", "https://drive.google.com/drive/folders/" + k_id + "/more",
                             DriveKind::folder, std::nullopt, std::nullopt, false},
                    LinkCase{"account_after_mobile",
                             "https://drive.google.com/drive/mobile/u/2/folders/" + k_id, std::nullopt,
                             std::nullopt, std::nullopt, false},
                    LinkCase{"folderview", "https://drive.google.com/embeddedfolderview?id=" + k_id,
                             DriveKind::folder, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

// A confirmed download does not classify as a link, yet its id must still be readable so that a
// way back to the file's page can be built from it.
TEST(DriveLinks, FileIdOfAConfirmedDownload) {
  const auto a =
      gdrive_address("https://drive.usercontent.google.com/download?id=" + k_id + "&confirm=t&resourcekey=r");
  // The resource key travels with the id. Without it, the open address checked next could not
  // carry resourcekey=r.
  EXPECT_EQ(file_id(a), (FileId{k_id, "r"}));
  // open_url goes from the content host back to drive.google.com and keeps only the id and the
  // resource key, so confirm=t is gone.
  EXPECT_EQ(text_of(open_url(a)), "https://drive.google.com/open?id=" + k_id + "&resourcekey=r");
  // A well-formed id on the content host is not enough: the path has to be the download path too.
  EXPECT_EQ(file_id(gdrive_address("https://drive.usercontent.google.com/other?id=" + k_id)), std::nullopt);
}

// Covers the lookups in the query that reading an id and a resource key depends on: empty values,
// repeated keys and keys in another letter case.
TEST(DriveLinks, QueryHelpers) {
  const auto a = gdrive_address("https://drive.google.com/uc?id=&resourcekey=&resourcekey=x&ID=" + k_id);
  // The first resourcekey is empty and is passed over, so the second one supplies "x". Taking
  // simply the first match would give an empty string here.
  EXPECT_EQ(query_value(a, "resourcekey"), "x");
  EXPECT_EQ(query_value(a, "missing"), std::nullopt);
  EXPECT_EQ(single_id(a), std::nullopt); // the empty "id" is no file id; "ID" is another key
  EXPECT_EQ(single_id(gdrive_address("https://drive.google.com/uc?id=" + k_id)), k_id);
}

TEST(DriveLinks, RebuildWithoutPairsHasNoQuery) {
  // Only the scheme and port 8443 survive from the given address: user, password, old query and
  // fragment go, and host and path come from the arguments. The path is passed unescaped and its
  // space becomes %20. An empty list of pairs must not leave a bare "?" at the end.
  EXPECT_EQ(text_of(rebuild_url(gdrive_address("https://u:p@drive.google.com:8443/x?y=1#z"), k_docs_host,
                                "/a b", {})),
            "https://docs.google.com:8443/a%20b");
}

// Two addresses are the same site when both are on Drive hosts and their ports agree, with the
// scheme's default port filled in when none is written.
TEST(DriveSites, SameSiteByEffectivePort) {
  const auto file_https = gdrive_address("https://drive.google.com/x");
  // Both hosts belong to Drive, but http means port 80 and https port 443, so the two do not
  // match.
  EXPECT_FALSE(same_drive_site(gdrive_address("http://drive.google.com/x"),
                               gdrive_address("https://drive.usercontent.google.com/y")));
  EXPECT_TRUE(same_drive_site(file_https, gdrive_address("https://docs.google.com/y")));
  // The written 443 equals the default of https, so spelling out the port must not split the site.
  EXPECT_TRUE(same_drive_site(file_https, gdrive_address("https://drive.usercontent.google.com:443/y")));
  EXPECT_FALSE(same_drive_site(file_https, gdrive_address("https://example.com/")));
  // The host alone decides here, so http passes. The accounts host does not count as a Drive host,
  // which is why a sign-in page needs a rule of its own in refusal_for.
  EXPECT_TRUE(is_drive_host(gdrive_address("http://docs.google.com/")));
  EXPECT_FALSE(is_drive_host(gdrive_address("https://accounts.google.com/")));
}

// The requested and the answering address are separate because a request can end on another host
// than it was sent to, and refusal_for looks at both. An empty expected value means the answer has
// no special meaning for Drive.
struct RefusalCase {
  const char* name;
  std::string requested;
  std::string answering;
  std::uint16_t status;
  std::optional<Refusal> expected;
};

class RefusalFor : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalFor, MapsTheAnswer) {
  const auto& c = GetParam();
  EXPECT_EQ(refusal_for(gdrive_address(c.requested), gdrive_address(c.answering), c.status), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalFor,
    testing::Values(RefusalCase{"sign_in_whatever_status", "https://drive.google.com/uc?id=x",
                                "https://accounts.google.com/ServiceLogin", 200,
                                Refusal{Refusal::Kind::sign_in, {}, {}, {}}},
                    RefusalCase{"unauthorized", "https://drive.google.com/a",
                                "https://drive.usercontent.google.com/b", 401,
                                Refusal{Refusal::Kind::no_access, {}, {}, {}}},
                    RefusalCase{"forbidden", "https://example.com/a", "https://docs.google.com/b", 403,
                                Refusal{Refusal::Kind::no_access, {}, {}, {}}},
                    RefusalCase{"not_found", "https://drive.google.com/a", "https://drive.google.com/a", 404,
                                std::nullopt},
                    RefusalCase{"forbidden_elsewhere", "https://drive.google.com/a", "https://example.com/b",
                                403, std::nullopt},
                    RefusalCase{"sign_in_host_for_another_site", "https://example.com/a",
                                "https://accounts.google.com/x", 200, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// What a page gives: the next address's text, a refusal's message, or nothing.
struct PageResult {
  std::optional<std::string> address;
  std::optional<std::string> refused;
  // Both members are compared, so a case that expects an address also proves that no refusal came
  // with it. An expected value of {} means the page gave neither.
  friend bool operator==(const PageResult&, const PageResult&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageResult. Without it a failed comparison would print the object's raw bytes. A "-" stands for
// an absent value.
void PrintTo(const PageResult& r, std::ostream* os) {
  *os << "address=" << r.address.value_or("-") << " refused=" << r.refused.value_or("-");
}

// Flattens the variant in the outcome into two optional strings, so that tests can compare a whole
// result at once. An outcome that is neither an address nor a refusal falls through to the empty
// result.
PageResult read_page(const std::string& page_address, const std::string& page) {
  const auto outcome = resolve_confirm_page(gdrive_address(page_address), page);
  if (const auto* next = std::get_if<ConfirmOutcome::Address>(&outcome.value))
    return {next->address.serialize(), std::nullopt};
  if (const auto* refused = std::get_if<ConfirmOutcome::Refused>(&outcome.value)) {
    // Refusals read from a page carry Drive's own words and must have the kind drive, unlike
    // sign_in and no_access, which refusal_for derives from hosts and statuses. The check sits
    // here so that each test using read_page makes it.
    EXPECT_EQ(refused->refusal.kind, Refusal::Kind::drive);
    return {std::nullopt, refused->refusal.message};
  }
  return {};
}

// The page most cases are read as. It has a query but no confirm pair, so an address that gains
// confirm=t is different from the page itself.
const std::string k_page = "https://drive.google.com/uc?id=" + k_id + "&export=download";

// The form's fields become the query of the next address. The confirm value is taken as the form
// gives it, "yes" here and not a fixed "t", and an ampersand inside the uuid must be written as
// %26 or it would start a new pair.
TEST(ConfirmPage, TheDownloadFormLeadsOnWithItsHiddenFields) {
  EXPECT_EQ(read_page(k_page, fixture("drive_warning_form.html")),
            (PageResult{"https://drive.usercontent.google.com/download?id=" + k_id +
                            "&export=download&confirm=yes&uuid=a1b2c3d4-%26-e5f6",
                        std::nullopt}));
}

// Following a form whose address equals the page's own would only fetch the same page again. The
// form is therefore passed over and the reader goes on to the page's error text.
TEST(ConfirmPage, AFormBackToThePageIsSkipped) {
  const std::string page =
      "https://drive.usercontent.google.com/uc?id=" + k_id + "&export=download&confirm=t";
  EXPECT_EQ(read_page(page, fixture("drive_form_self.html")),
            (PageResult{std::nullopt, "This file is in the owner's trash."}));
}

// The link's address is joined to the docs host, not to the host the page came from. Scheme and
// port still come from the page, so http and 8080 reappear in the result.
TEST(ConfirmPage, TheConfirmLinkLandsOnTheDocsHost) {
  EXPECT_EQ(
      read_page("http://drive.google.com:8080/uc?id=" + k_id, fixture("drive_confirm_link.html")),
      (PageResult{"http://docs.google.com:8080/uc?export=download&confirm=Xy7_&id=" + k_id, std::nullopt}));
}

// A download link that lacks a confirm value is not followed. The address in the page's script is
// used instead, and it may lie on the content domain, outside the Drive hosts.
TEST(ConfirmPage, LinksWithoutConfirmGiveWayToTheScriptAddress) {
  EXPECT_EQ(
      read_page(k_page, fixture("drive_script_url.html")),
      (PageResult{"https://doc-0k-4c-docs.googleusercontent.com/docs/securesc/abc/def?e=download&uuid=123",
                  std::nullopt}));
}

// The fixture's subcaption is longer than a message may be: it is cut.
TEST(ConfirmPage, TheErrorSubcaptionIsTheRefusal) {
  const auto result = read_page(k_page, fixture("drive_error_quota.html"));
  // An ASSERT and not an EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(result.refused.has_value());
  const std::string& message = *result.refused;
  EXPECT_TRUE(message.starts_with("Too many users have viewed or downloaded this file recently. Please"));
  // The message has to be a single line, so line breaks in the page's markup must have been joined
  // into spaces.
  EXPECT_EQ(message.find('\n'), std::string::npos);
  ASSERT_TRUE(message.ends_with("\u2026"));
  // The limit counts characters while size() counts bytes, and the two agree only because this
  // fixture's text is ASCII. The ellipsis alone takes three bytes in UTF-8, so a limit of 300
  // gives 303 here.
  EXPECT_EQ(message.size(), k_caption_limit + std::string_view("\u2026").size()); // ASCII text
}

struct PageCase {
  const char* name;
  std::string page_address;
  std::string page;
  PageResult expected;
};

class ConfirmPageCases : public testing::TestWithParam<PageCase> {};

TEST_P(ConfirmPageCases, ReadsThePage) {
  EXPECT_EQ(read_page(GetParam().page_address, GetParam().page), GetParam().expected);
}

// 300 characters that take 600 bytes, because é needs two bytes in UTF-8. A limit applied to bytes
// would cut this text after 150 characters, so the cases built on it show that whole characters
// are counted.
const std::string k_caption_300 = [] {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "\xc3\xa9"; // counted as one character each
  return text;
}();

// A caption of 300 characters passes whole; one more is cut to 300 with an ellipsis added. A form
// without an action adds its fields to the page's own query, and a form's id is decoded before it
// is compared, so "download&#45;form" matches. An earlier form with another id is passed over, and
// a missing closing form tag does no harm. A script address must be https, with the content domain
// in its host: the domain's name in the path does not count. An address whose closing quote is
// missing gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmPageCases,
    testing::Values(
        PageCase{"not_a_drive_page", "https://example.com/uc", fixture("drive_warning_form.html"), {}},
        PageCase{"empty_page", k_page, "", {}},
        PageCase{"caption_when_no_subcaption",
                 k_page,
                 "<p class=\"uc-error-caption\">Gone</p>",
                 {std::nullopt, "Gone"}},
        PageCase{"caption_of_300",
                 k_page,
                 "<p class=uc-error-caption>" + k_caption_300 + "</p>",
                 {std::nullopt, k_caption_300}},
        PageCase{"caption_of_301_is_cut",
                 k_page,
                 "<p class=uc-error-caption>" + k_caption_300 + "x</p>",
                 {std::nullopt, k_caption_300 + "\u2026"}},
        PageCase{
            "form_to_another_site_skipped",
            k_page,
            "<form id=\"download-form\" action=\"https://evil.example/download\"><input type=hidden name=id "
            "value=x></form>",
            {}},
        PageCase{"form_without_action_posts_to_the_page",
                 k_page,
                 "<form id=download-form><input type=hidden name=confirm value=t></form>",
                 {k_page + "&confirm=t", std::nullopt}},
        PageCase{"form_id_with_reference",
                 k_page,
                 "<form id=\"download&#45;form\" action=\"/x\"></form>",
                 {"https://drive.google.com/x", std::nullopt}},
        PageCase{"other_form_first",
                 k_page,
                 "<form id=search action=/s></form><form id=download-form action=/d><input type=hidden "
                 "name=a value=1>",
                 {"https://drive.google.com/d?a=1", std::nullopt}},
        PageCase{"script_address_over_http_refused",
                 k_page,
                 "{\"downloadUrl\":\"http:\\/\\/x.googleusercontent.com\\/a\"}",
                 {}},
        PageCase{"script_address_elsewhere_refused",
                 k_page,
                 "{\"downloadUrl\":\"https:\\/\\/evil.example\\/googleusercontent.com\"}",
                 {}},
        PageCase{"script_address_without_end", k_page, "{\"downloadUrl\":\"https://x", {}},
        PageCase{"confirm_link_without_end", k_page, "<a href=\"/uc?export=download&confirm=1", {}}),
    [](const auto& info) { return info.param.name; });

// Random pages built from the pieces of Drive's pages: no crash, and every
// address given is on a Drive host or Drive's content domain.
TEST(ConfirmPage, RandomPagesAreReadSafely) {
  // The pieces are fragments, not whole elements, so joining them yields unclosed quotes, forms
  // within attributes and half-written escapes. They also include a byte that is not valid UTF-8
  // and targets that must not be given as the next address.
  const std::vector<std::string> pieces = {"<form id=\"download-form\" action=\"",
                                           "<form id=download-form action=",
                                           "\">",
                                           ">",
                                           "</form>",
                                           "<input type=\"hidden\" name=\"",
                                           "\" value=\"",
                                           "confirm",
                                           "id",
                                           k_id,
                                           "https://drive.usercontent.google.com/download",
                                           "/uc?x=1",
                                           "href=\"/uc?export=download",
                                           "&amp;confirm=t",
                                           "\"",
                                           "\"downloadUrl\":\"",
                                           "https:\\/\\/",
                                           "a.googleusercontent.com",
                                           "\\u003d",
                                           "\\u0026",
                                           "<p class=\"uc-error-caption\">",
                                           "</p>",
                                           "&#",
                                           "<",
                                           " ",
                                           "\xff",
                                           "javascript:alert(1)",
                                           "//evil.example/"};
  // A fixed seed makes each run build the same pages, since the standard fixes the output of
  // mt19937. A failure can thus be repeated. Changing the list of pieces changes all the pages.
  std::mt19937 random(5105);
  const auto page_address = gdrive_address(k_page);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    // Between 0 and 23 pieces, so the empty page occurs as well.
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i)
      page += pieces[random() % pieces.size()];
    const auto outcome = resolve_confirm_page(page_address, page);
    if (const auto* next = std::get_if<ConfirmOutcome::Address>(&outcome.value)) {
      // An address without a host becomes an empty string, which fails the check below instead of
      // being skipped.
      const std::string host(next->address.host_str().value_or(""));
      // The leading dot matters: "a.googleusercontent.com" passes, but a host that merely ends in
      // the same letters, such as "xgoogleusercontent.com", does not.
      ASSERT_TRUE(is_drive_host(next->address) || host.ends_with(".googleusercontent.com"))
          << next->address.serialize() << "\n"
          << page;
    }
  }
}

} // namespace
} // namespace tov::gdrive
