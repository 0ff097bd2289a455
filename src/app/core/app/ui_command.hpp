#pragma once
// Every user action that does not belong to one window alone: the menus, the
// downloads list's menu, the categories and queues panel, the toolbar, the
// shortcuts, the drop target's menu, the help and theme windows and the tray
// menu each produce one UiCommand, and one dispatcher carries it out on the UI
// thread. The producers only choose the value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "app/core/app/tagged.hpp"
#include "app/model/category.hpp"
#include "app/settings/downloads_view.hpp"
#include "app/settings/renderer_kind.hpp"

namespace tov::app {

using QueueIndex = std::uint64_t;  // 0 is the main queue
using ColumnIndex = std::uint64_t; // a column of the downloads list

// Help page paths and language codes carried by commands are fixed at build
// time, so a view is enough. A theme id may come from outside (a request's
// `show`, a theme file just added), so the Theme command owns its text.
namespace command {

// Written with the field name: "Export { ef2: true }".
template <TagName N> struct TagEf2 {
  static constexpr std::string_view name = N.view();
  bool ef2 = false; // the EF2 export format; clear: a plain text list
  friend constexpr bool operator==(const TagEf2&, const TagEf2&) = default;
};

using AddUrl = Tag<"AddUrl">;
using HelpPage = TagWith<"HelpPage", std::string_view>; // page path, empty for the home page
using Shortcuts = Tag<"Shortcuts">;
using ReportProblem = Tag<"ReportProblem">;
using CheckUpdates = Tag<"CheckUpdates">;
using About = Tag<"About">;
using TellFriend = Tag<"TellFriend">;
using Support = Tag<"Support">;
using Exit = Tag<"Exit">;
using Stop = Tag<"Stop">;
using Remove = Tag<"Remove">;
using RemoveWithFiles = Tag<"RemoveWithFiles">;
using Resume = Tag<"Resume">;
using StopAll = Tag<"StopAll">;
using DeleteCompleted = Tag<"DeleteCompleted">;
using StartQueue = TagWith<"StartQueue", QueueIndex>;
using StopQueue = TagWith<"StopQueue", QueueIndex>;
using ToggleDropTarget = Tag<"ToggleDropTarget">;
using ShowMain = Tag<"ShowMain">;
using Export = TagEf2<"Export">;
using Import = TagEf2<"Import">;
using Redownload = Tag<"Redownload">;
using MoveRename = Tag<"MoveRename">;
using AddCategory = Tag<"AddCategory">;
using CategoryProps = TagWith<"CategoryProps", model::Category>;
using DeleteCategory = TagWith<"DeleteCategory", model::Category>;
using EditQueue = TagWith<"EditQueue", QueueIndex>;
using ScheduleQueue = TagWith<"ScheduleQueue", QueueIndex>;
using DeleteQueue = TagWith<"DeleteQueue", QueueIndex>;
using NewQueue = Tag<"NewQueue">;
using Browse = TagWith<"Browse", model::Category>;
using DoubleClickOpen = TagWith<"DoubleClickOpen", bool>; // set: open; clear: properties
using AddToQueue = TagWith<"AddToQueue", QueueIndex>;
using RemoveFromQueue = Tag<"RemoveFromQueue">;
using ToggleCategories = Tag<"ToggleCategories">;
using ToggleDownloadsWorkspace = Tag<"ToggleDownloadsWorkspace">;
using ShowView = TagWith<"ShowView", settings::DownloadsView>;
using ToggleDarkMode = Tag<"ToggleDarkMode">;
using ToggleAlwaysDark = Tag<"ToggleAlwaysDark">;
using Theme = TagWith<"Theme", std::string>; // theme id
using OpenThemesFolder = Tag<"OpenThemesFolder">;
using AddThemeFile = Tag<"AddThemeFile">;
using DrawWith = TagWith<"DrawWith", settings::RendererKind>;
using InterfaceSize = TagWith<"InterfaceSize", std::uint16_t>;         // per cent
using Language = TagWith<"Language", std::optional<std::string_view>>; // none: the detected default
using ChooseLanguage = Tag<"ChooseLanguage">;
using Open = Tag<"Open">;
using OpenWith = Tag<"OpenWith">;
using OpenFolder = Tag<"OpenFolder">;
using Properties = Tag<"Properties">;
using ToggleColumn = TagWith<"ToggleColumn", ColumnIndex>;
using LimiterOn = Tag<"LimiterOn">;
using LimiterOff = Tag<"LimiterOff">;
using LimiterSettings = Tag<"LimiterSettings">;
using Scheduler = Tag<"Scheduler">;
using Options = Tag<"Options">;
using Batch = TagWith<"Batch", bool>; // set: filled from the clipboard
using VideoPage = Tag<"VideoPage">;
using AddMagnet = Tag<"AddMagnet">;
using OpenTorrentFile = Tag<"OpenTorrentFile">;
using TorrentSettings = Tag<"TorrentSettings">;
using TorrentRecheck = Tag<"TorrentRecheck">;
using TorrentReannounce = Tag<"TorrentReannounce">;
using TorrentInOrder = Tag<"TorrentInOrder">;
using TorrentEndsFirst = Tag<"TorrentEndsFirst">;
using TorrentAddTrackers = Tag<"TorrentAddTrackers">;
using TorrentFiles = Tag<"TorrentFiles">;
using TorrentCopyMagnet = Tag<"TorrentCopyMagnet">;
using RssFeeds = TagWith<"RssFeeds", bool>; // the menus pass it clear
using RefreshAddress = Tag<"RefreshAddress">;
using VerifyChecksum = Tag<"VerifyChecksum">;
using Extract = Tag<"Extract">;
using LinkGrabber = Tag<"LinkGrabber">;
using Find = Tag<"Find">;
using FindNext = Tag<"FindNext">;
using Arrange = TagWith<"Arrange", std::optional<ColumnIndex>>; // none: the order of addition
using ClearFilters = Tag<"ClearFilters">;
using SelectAll = Tag<"SelectAll">;
using ShowAll = Tag<"ShowAll">;
using ResetColumns = Tag<"ResetColumns">;
// "None": a disabled menu entry's command, which does nothing. Not spelt
// None here because X11's headers define that name as a macro.
using Nothing = Tag<"None">;

} // namespace command

// One command. Its number (the order of the alternatives, 0 to 80) is fixed.
class UiCommand {
public:
  using Value = std::variant<
      command::AddUrl, command::HelpPage, command::Shortcuts, command::ReportProblem, command::CheckUpdates,
      command::About, command::TellFriend, command::Support, command::Exit, command::Stop, command::Remove,
      command::RemoveWithFiles, command::Resume, command::StopAll, command::DeleteCompleted,
      command::StartQueue, command::StopQueue, command::ToggleDropTarget, command::ShowMain, command::Export,
      command::Import, command::Redownload, command::MoveRename, command::AddCategory, command::CategoryProps,
      command::DeleteCategory, command::EditQueue, command::ScheduleQueue, command::DeleteQueue,
      command::NewQueue, command::Browse, command::DoubleClickOpen, command::AddToQueue,
      command::RemoveFromQueue, command::ToggleCategories, command::ToggleDownloadsWorkspace,
      command::ShowView, command::ToggleDarkMode, command::ToggleAlwaysDark, command::Theme,
      command::OpenThemesFolder, command::AddThemeFile, command::DrawWith, command::InterfaceSize,
      command::Language, command::ChooseLanguage, command::Open, command::OpenWith, command::OpenFolder,
      command::Properties, command::ToggleColumn, command::LimiterOn, command::LimiterOff,
      command::LimiterSettings, command::Scheduler, command::Options, command::Batch, command::VideoPage,
      command::AddMagnet, command::OpenTorrentFile, command::TorrentSettings, command::TorrentRecheck,
      command::TorrentReannounce, command::TorrentInOrder, command::TorrentEndsFirst,
      command::TorrentAddTrackers, command::TorrentFiles, command::TorrentCopyMagnet, command::RssFeeds,
      command::RefreshAddress, command::VerifyChecksum, command::Extract, command::LinkGrabber, command::Find,
      command::FindNext, command::Arrange, command::ClearFilters, command::SelectAll, command::ShowAll,
      command::ResetColumns, command::Nothing>;

  // The command that does nothing.
  UiCommand();
  template <AlternativeOf<Value> C>
  UiCommand(C command) : value_(std::in_place_type<C>, std::move(command)) {} // NOLINT: implicit by design
  // Out of line, with the comparison: each is a visit over the 81
  // alternatives, compiled once here instead of in every source that holds
  // a command.
  UiCommand(const UiCommand&);
  UiCommand(UiCommand&&) noexcept;
  UiCommand& operator=(const UiCommand&);
  UiCommand& operator=(UiCommand&&) noexcept;
  ~UiCommand();

  const Value& value() const { return value_; }
  // 0 (AddUrl) to 80 (None).
  std::size_t number() const { return value_.index(); }
  template <class C> bool is() const { return std::holds_alternative<C>(value_); }
  template <class C> const C* get() const { return std::get_if<C>(&value_); }

  friend bool operator==(const UiCommand&, const UiCommand&);

private:
  Value value_;
};

inline constexpr std::size_t k_ui_command_count = std::variant_size_v<UiCommand::Value>;
static_assert(k_ui_command_count == 81);
static_assert(std::is_same_v<std::variant_alternative_t<80, UiCommand::Value>, command::Nothing>);

// The command's text in log lines ("command {}"): its name, then the field in
// parentheses (StartQueue(0), HelpPage("video.md"), Language(None)), or for
// Export and Import in braces with the field's name (Export { ef2: true }).
std::string text_form(const UiCommand& command);

} // namespace tov::app

template <> struct fmt::formatter<tov::app::UiCommand> : fmt::formatter<std::string_view> {
  auto format(const tov::app::UiCommand& command, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(tov::app::text_form(command), ctx);
  }
};
