/*
 * Writes commands as log text and holds UiCommand's out-of-line members. text_form visits the
 * active alternative and picks the shape from the field its type has, ef2, value or none. The
 * field_form overloads then write a value according to its type.
 */
#include "app/core/app/ui_command.hpp"
#include "base/quote.hpp"

#include <concepts>

#include "app/model/category_text.hpp"

namespace tov::app {
namespace {

std::string field_form(std::string_view text) {
  return debug_quoted(text);
}
std::string field_form(bool flag) {
  return flag ? "true" : "false";
}
template <std::unsigned_integral I>
requires(!std::same_as<I, bool>) std::string field_form(I number) {
  return fmt::format("{}", number);
}
std::string field_form(const model::Category& category) {
  return model::text_form(category);
}
std::string field_form(const settings::DownloadsView& view) {
  return settings::text_form(view);
}
std::string field_form(settings::RendererKind kind) {
  return std::string(settings::text_form(kind));
}
// Stays below the other overloads: for a plain number, argument-dependent lookup finds nothing, so
// a later overload would be missed here. Arrange with column 3 gives "Arrange(Some(3))".
template <class T> std::string field_form(const std::optional<T>& value) {
  return value ? fmt::format("Some({})", field_form(*value)) : std::string("None");
}

} // namespace

// Named explicitly because a variant's own default is its first alternative, here AddUrl, which is
// a real action.
UiCommand::UiCommand() : value_(std::in_place_type<command::Nothing>) {}
UiCommand::UiCommand(const UiCommand&) = default;
UiCommand::UiCommand(UiCommand&&) noexcept = default;
UiCommand& UiCommand::operator=(const UiCommand&) = default;
UiCommand& UiCommand::operator=(UiCommand&&) noexcept = default;
UiCommand::~UiCommand() = default;
bool operator==(const UiCommand&, const UiCommand&) = default;

std::string text_form(const UiCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::remove_cvref_t<decltype(c)>;
        if constexpr (requires { c.ef2; })
          return fmt::format("{} {{ ef2: {} }}", C::name, c.ef2);
        else if constexpr (requires { c.value; })
          return fmt::format("{}({})", C::name, field_form(c.value));
        else
          return std::string(C::name);
      },
      command.value());
}

} // namespace tov::app
