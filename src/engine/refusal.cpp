/*
 * Refusal::message visits the stored variant and gives each kind its own text for the user.
 */
#include "engine/refusal.hpp"

namespace tov::download {

std::string Refusal::message() const {
  // One overload for each alternative and no catch-all: a kind added to Value without its text
  // here does not compile.
  struct Text {
    std::string operator()(const Drive& r) const {
      return "Google Drive won't give this file now: " + r.message;
    }
    std::string operator()(const SignIn&) const {
      return "this Google Drive file needs you to sign in: sign in to Google in your browser, then download "
             "it "
             "from there";
    }
    std::string operator()(const NoAccess&) const {
      return "your Google account has no access to this file, or its owner turned off downloading";
    }
    std::string operator()(const Folder&) const { return "this is a Google Drive folder, not a file"; }
  };
  return std::visit(Text{}, value_);
}

} // namespace tov::download
