#pragma once
// Why a site or service will not give the file. Carried by the engine error
// `Refused`; the Google Drive link handling makes the kinds below. The debrid
// layer's refusals (a service and its fault) join them when it arrives.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tov::download {

class Refusal {
public:
  // A Drive page said why it will not give the file now.
  struct Drive {
    std::string message;
    friend bool operator==(const Drive&, const Drive&) = default;
  };
  // The file needs a signed-in Google account.
  struct SignIn {
    friend bool operator==(const SignIn&, const SignIn&) = default;
  };
  // The account may not read the file, or its owner turned off downloads.
  struct NoAccess {
    friend bool operator==(const NoAccess&, const NoAccess&) = default;
  };
  // The address is a Drive folder, which has no single file to give.
  struct Folder {
    friend bool operator==(const Folder&, const Folder&) = default;
  };

  using Value = std::variant<Drive, SignIn, NoAccess, Folder>;

  template <class Kind>
  requires std::is_constructible_v<Value, Kind&&> &&
      (!std::is_same_v<std::remove_cvref_t<Kind>, Refusal>)Refusal(Kind&& kind)
      : value_(std::forward<Kind>(kind)) {} // NOLINT: implicit by design

  const Value& value() const { return value_; }
  template <class Kind> const Kind* get_if() const { return std::get_if<Kind>(&value_); }
  template <class Kind> bool is() const { return std::holds_alternative<Kind>(value_); }

  // The sentence fragment shown to the user.
  std::string message() const;

  friend bool operator==(const Refusal&, const Refusal&) = default;

private:
  Value value_;
};

inline std::string refusal_text(const Refusal& refusal) {
  return refusal.message();
}

} // namespace tov::download
