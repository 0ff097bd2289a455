/*
 * Runs the real gpg on a throwaway home folder, so the keys and signatures under test come from
 * the program itself. gpg() adds the options for unattended use and passes the command to run(),
 * whose result the other methods check or parse. Make a key first, then take its fingerprint,
 * subkeys, exported form or signatures. Calls share the home folder, and sign() reuses one input
 * file in it.
 */
#pragma once
// Keys made by GnuPG in a private home folder, for signatures the verifier
// must accept or refuse exactly as gpg itself would.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::tools::test {

// A code of -1 with empty texts is what a run that timed out leaves.
struct GpgRun {
  int code = -1;
  std::string out;
  std::string err;
};

class GpgHome {
public:
  // gpg warns about a home folder that other users can enter, so access is limited to the owner.
  GpgHome() { ::chmod(home_.path().c_str(), 0700); }
  // gpg leaves an agent running for its home folder. It is stopped here, before the member home_
  // is destroyed.
  ~GpgHome() { (void)run({"gpgconf", "--homedir", home_.path().string(), "--kill", "all"}); }

  const std::filesystem::path& path() const { return home_.path(); }

  GpgRun gpg(std::vector<std::string> args) const {
    // The options go in front of the caller's command. Loopback with an empty passphrase keeps gpg
    // from opening a prompt that nobody would answer.
    args.insert(args.begin(), {"gpg", "--homedir", home_.path().string(), "--batch", "--yes", "--no-tty",
                               "--pinentry-mode", "loopback", "--passphrase", ""});
    return run(std::move(args));
  }

  // A new key for `user` ("ed25519", "rsa2048"...); its fingerprint.
  std::string make_key(const std::string& user, const std::string& algo) const {
    GpgRun made = gpg({"--quick-gen-key", user, algo, "sign", "never"});
    EXPECT_EQ(made.code, 0) << made.err;
    return fingerprint(user);
  }
  std::string add_subkey(const std::string& primary, const std::string& algo) const {
    GpgRun made = gpg({"--quick-add-key", primary, algo, "sign", "never"});
    EXPECT_EQ(made.code, 0) << made.err;
    // The last "fpr" record is the newest subkey's.
    GpgRun listed = gpg({"--with-colons", "--list-keys", primary});
    std::string last;
    // The newline in the search text ties the match to the start of a line; at + 1 then skips it,
    // so the record starts with "fpr".
    for (std::size_t at = listed.out.find("\nfpr:"); at != std::string::npos;
         at = listed.out.find("\nfpr:", at + 1))
      last = listed.out.substr(at + 1, listed.out.find('\n', at + 1) - at - 1);
    return field(last, 9);
  }
  // Takes the first fpr record, which is the primary key's; those of subkeys follow it.
  std::string fingerprint(const std::string& user) const {
    GpgRun listed = gpg({"--with-colons", "--list-keys", user});
    const std::size_t at = listed.out.find("\nfpr:");
    return field(listed.out.substr(at + 1, listed.out.find('\n', at + 1) - at - 1), 9);
  }
  std::string public_key(const std::string& user, bool armour = true) const {
    std::vector<std::string> args{"--export"};
    if (armour)
      args.push_back("--armor");
    args.push_back(user);
    return gpg(args).out;
  }

  // A detached signature of `content` by `signer` ("FPR!" for exactly that
  // key or subkey), with gpg's extra options.
  std::string sign(const std::string& signer, const std::string& content, bool armour,
                   std::vector<std::string> extra = {}) const {
    const auto file = home_ / "signed.bin";
    tov::test::write_file(file, content);
    std::vector<std::string> args{"--local-user", signer, "--output", "-"};
    if (armour)
      args.push_back("--armor");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--detach-sign");
    args.push_back(file.string());
    GpgRun signed_ = gpg(args);
    EXPECT_EQ(signed_.code, 0) << signed_.err;
    return signed_.out;
  }

private:
  // Counts from 0, so index 9 is the tenth field, where an fpr record has its fingerprint. The
  // last field may lack a closing colon: the length then runs past the end and substr stops at the
  // end of the line.
  static std::string field(const std::string& line, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i)
      start = line.find(':', start) + 1;
    return line.substr(start, line.find(':', start) - start);
  }

  static GpgRun run(std::vector<std::string> args) {
    auto program = tov::test::start_program(args);
    // A program still running after 120 seconds gives the default GpgRun, whose code -1 fails the
    // callers' checks for 0.
    auto done = program.wait_for(std::chrono::seconds(120));
    if (!done)
      return {};
    return {done->code, done->out, done->err};
  }

  tov::test::TempDir home_;
};

} // namespace tov::tools::test
