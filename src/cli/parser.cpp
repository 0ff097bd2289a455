/*
 * Reads an argument list against a tree of commands into typed matches, and builds the help, usage
 * and error texts from the same tree. parse() runs a Parser once: read_level() takes the words
 * from left to right and goes one level deeper at a subcommand's name; when the words run out,
 * finish_level() looks for missing arguments and fills the defaults from the inside out. Help and
 * version stop the reading the way errors do, as a ParseExit, and differ by their exit code 0. The
 * text functions reach a command by its path of names below the top, so that path must exist in
 * the tree.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/url_unicode.hpp"

namespace tov::cli {

// The match is exact, case included. The pointer leads into `subcommands`, so it holds only while
// that vector stays unchanged.
const Command* Command::find_subcommand(std::string_view name) const {
  for (const Command& sub : subcommands)
    if (sub.name == name)
      return &sub;
  return nullptr;
}

std::string display_name(const Arg& arg) {
  if (arg.positional())
    return "<" + arg.value_name + (arg.many ? ">..." : ">");
  // Not positional means that at least one of the two names is set, so the short name can be read
  // when the long one is empty.
  std::string name = arg.long_name.empty() ? fmt::format("-{}", *arg.short_name) : "--" + arg.long_name;
  if (!arg.flag())
    name += fmt::format(" <{}>", arg.value_name);
  return name;
}

namespace {

// One level of the parse: the command being read and the matches it fills.
struct Level {
  const Command* command;
  // Not owned: the top level's matches live in run(), those of a subcommand in its parent's shared
  // pointer.
  Matches* matches;
};

// Keeps a reference to the tree and a view of the arguments, so both must outlive it. It serves
// one run, since reading uses up `levels_` and `path_`. `path_` holds the names of the levels
// below the top and so is one shorter than `levels_` while words are read.
class Parser {
public:
  Parser(const Command& top, std::span<const std::string> args) : top_(top), args_(args) {
    bin_ = args.empty() ? top.name : args.front();
  }

  std::expected<Matches, ParseExit> run() {
    Matches top_matches;
    // The stack points at a local here; finish_level() has emptied it by the time the matches are
    // returned.
    levels_.push_back({&top_, &top_matches});
    // True for an empty list as well as for the program name alone. The text is the short help,
    // but the code is 2 because no command was given.
    if (args_.size() <= 1 && top_.help_when_no_arguments)
      return std::unexpected(ParseExit{help_text(top_, {}, bin_, false), 2});
    if (auto done = read_level(1); !done)
      return std::unexpected(std::move(done).error());
    return top_matches;
  }

private:
  using Step = std::expected<void, ParseExit>;

  // The usage line in the message is that of the command `path_` leads to at this moment, so
  // `path_` has to be in step with the level being read or checked.
  std::unexpected<ParseExit> fail(std::string message) const {
    return std::unexpected(ParseExit{error_frame(top_, path_, bin_, message), 2});
  }

  const Command& current() const { return *levels_.back().command; }
  Matches& current_matches() const { return *levels_.back().matches; }

  // The argument a name refers to here: the command's own, else a global
  // one of an enclosing command, with the matches it is stored in.
  std::pair<const Arg*, Matches*> find(auto&& matches_arg) const {
    // Goes from the innermost level outwards, so a command's own argument hides a global one of
    // the same name further out. Arguments of outer levels that are not global are passed over.
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level)
      for (const Arg& arg : level->command->args)
        if (matches_arg(arg) && (level == levels_.rbegin() || arg.global)) {
          // A global argument is always stored at the top level.
          Matches* target = arg.global ? levels_.front().matches : level->matches;
          return {&arg, target};
        }
    return {nullptr, nullptr};
  }

  // Adds one value for each piece, all under the argument's id. With the delimiter ',' the text
  // "a,,b" gives the pieces "a", "" and "b", and each must pass the check by itself. A refused
  // piece ends the whole parse, so the values stored before it reach no caller.
  Step store(const Arg& arg, Matches& matches, std::string_view raw) {
    auto& slot = matches.values[arg.id];
    std::vector<std::string_view> pieces;
    if (arg.delimiter) {
      std::size_t start = 0;
      while (true) {
        std::size_t at = raw.find(*arg.delimiter, start);
        pieces.push_back(
            raw.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        // No further delimiter: the piece just added ran to the end of the text. Text without a
        // delimiter, even empty text, thus still gives one piece.
        if (at == std::string_view::npos)
          break;
        start = at + 1;
      }
    } else {
      pieces.push_back(raw);
    }
    for (std::string_view piece : pieces) {
      auto value = check_value(arg, piece);
      if (!value)
        return std::unexpected(std::move(value).error());
      slot.push_back(std::move(*value));
    }
    return {};
  }

  // The order matters: the encoding is settled first, so `parse` sees only valid UTF-8 unless the
  // value is an operating-system string. `parse` must be set for every argument that takes a
  // value; flags never come here.
  std::expected<Value, ParseExit> check_value(const Arg& arg, std::string_view raw) const {
    const ValueCheck& check = arg.check;
    if (check.os_string) {
      if (raw.empty())
        return fail(fmt::format("a value is required for '{}' but none was supplied", display_name(arg)));
    } else if (!json::is_valid_utf8(raw)) {
      return fail("invalid UTF-8 was detected in one or more arguments");
    }
    if (!check.possible.empty()) {
      // Compared as typed, case included, and before `parse` runs.
      if (std::find(check.possible.begin(), check.possible.end(), raw) == check.possible.end()) {
        std::string list;
        for (const std::string& value : check.possible)
          list += (list.empty() ? "" : ", ") + value;
        return fail(fmt::format("invalid value '{}' for '{}'\n  [possible values: {}]", raw,
                                display_name(arg), list));
      }
    }
    // The raw text may still hold any bytes here when it is an operating-system string, so the
    // message shows a form of it that is valid UTF-8.
    auto value = check.parse(raw);
    if (!value)
      return fail(fmt::format("invalid value '{}' for '{}': {}", url::detail::to_valid_utf8(raw),
                              display_name(arg), value.error()));
    return std::move(*value);
  }

  // An option met (`--name`, `-c`): its value from `inline_value`, or from
  // the next argument.
  Step take_option(const Arg& arg, Matches& matches, std::optional<std::string_view> inline_value,
                   std::size_t& index) {
    // Works because defaults are filled only after all words are read: filled earlier, they would
    // make the first use of an option look like a second. A flag given twice is refused too, as
    // its action is not `append`.
    if (matches.contains(arg.id) && arg.action != Action::append)
      return fail(fmt::format("the argument '{}' cannot be used multiple times", display_name(arg)));
    if (arg.flag()) {
      if (inline_value)
        return fail(fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                url::detail::to_valid_utf8(*inline_value), display_name(arg)));
      // The type is named so that the variant holds a bool; finish_level() stores false the same
      // way for a flag that was not given.
      matches.values[arg.id].emplace_back(std::in_place_type<bool>, true);
      return {};
    }
    std::string_view raw;
    // An inline value is taken as it is, even when empty or starting with a dash: "--name=-x"
    // gives "-x", while "--name -x" is refused for want of a value.
    if (inline_value) {
      raw = *inline_value;
    } else if (index + 1 < args_.size() && !looks_like_option(args_[index + 1])) {
      // Moves the caller's index onto the value, so the loop in read_level() does not read that
      // word again.
      raw = args_[++index];
    } else {
      return fail(fmt::format("a value is required for '{}' but none was supplied", display_name(arg)));
    }
    return store(arg, matches, raw);
  }

  // A dash word that is not a value: "-x", "--x"; a negative number and a
  // lone "-" are values.
  static bool looks_like_option(std::string_view text) {
    // Short words go first, so that text[1] exists below: "" and "-" are values. "-5" is a value
    // because of its digit, but "-.5" counts as an option, and so does "--".
    if (text.size() < 2 || text[0] != '-')
      return false;
    if (text[1] == '-')
      return true;
    return !(text[1] >= '0' && text[1] <= '9');
  }

  // Reads the words from `index` on for the innermost command. A subcommand's name hands all
  // remaining words to a nested call, so only the deepest call gets to finish_level(). The first
  // problem or help request met ends the reading; "--help" therefore works although required
  // arguments are missing.
  Step read_level(std::size_t index) {
    std::size_t next_positional = 0;
    bool only_positional = false;
    for (; index < args_.size(); ++index) {
      std::string_view word = args_[index];
      // Only the first "--" is a separator; a later one on the same level is read as a positional
      // word.
      if (!only_positional && word == "--") {
        only_positional = true;
        continue;
      }
      if (!only_positional && word.size() > 2 && word.starts_with("--")) {
        std::string_view name = word.substr(2);
        std::optional<std::string_view> inline_value;
        // Splits at the first '=' only: "--name=a=b" gives the name "name" and the value "a=b".
        // "--name=" gives an empty value, which is not the same as none.
        if (auto eq = name.find('='); eq != std::string_view::npos) {
          inline_value = name.substr(eq + 1);
          name = name.substr(0, eq);
        }
        if (name == "help" && !inline_value)
          return std::unexpected(ParseExit{help_text(top_, path_, bin_, true), 0});
        // Built in at the top level only, and only when the tree has a version; otherwise the word
        // is looked up like any other option.
        if (name == "version" && !inline_value && levels_.size() == 1 && !top_.version.empty())
          return std::unexpected(ParseExit{version_text(), 0});
        // Without the test for an empty name, "--=x" would match the first argument that has no
        // long name, a positional one included.
        auto [arg, matches] = find([&](const Arg& a) { return !a.long_name.empty() && a.long_name == name; });
        if (!arg)
          return fail(fmt::format("unexpected argument '{}' found", url::detail::to_valid_utf8(word)));
        if (auto step = take_option(*arg, *matches, inline_value, index); !step)
          return step;
        continue;
      }
      if (!only_positional && looks_like_option(word)) {
        char letter = word[1];
        std::optional<std::string_view> inline_value;
        // Both "-ofile" and "-o=file" give the value "file"; a plain "-o" leaves the value to the
        // next word.
        if (word.size() > 2)
          inline_value = word.substr(word[2] == '=' ? 3 : 2);
        if (letter == 'h' && !inline_value)
          return std::unexpected(ParseExit{help_text(top_, path_, bin_, false), 0});
        if (letter == 'V' && !inline_value && levels_.size() == 1 && !top_.version.empty())
          return std::unexpected(ParseExit{version_text(), 0});
        auto [arg, matches] = find([&](const Arg& a) { return a.short_name == letter; });
        if (!arg)
          return fail(
              fmt::format("unexpected argument '{}' found", url::detail::to_valid_utf8(word.substr(0, 2))));
        // Short flags cannot be joined: "-ab" is refused when 'a' is a flag, rather than read as
        // "-a -b".
        if (arg->flag() && inline_value)
          return fail(fmt::format("unexpected argument '{}' found", url::detail::to_valid_utf8(word)));
        if (auto step = take_option(*arg, *matches, inline_value, index); !step)
          return step;
        continue;
      }
      // A positional word: a subcommand's name here, else a value.
      if (!current().subcommands.empty()) {
        // Comes before the lookup, so "help" is a reserved word in every command that has
        // subcommands. Such a command takes no positional values: any other word must name a
        // subcommand.
        if (word == "help")
          return help_for(index + 1);
        const Command* sub = current().find_subcommand(word);
        if (!sub)
          return fail(fmt::format("unrecognized subcommand '{}'", url::detail::to_valid_utf8(word)));
        Matches& parent = current_matches();
        parent.subcommand_name = sub->name;
        parent.subcommand = std::make_shared<Matches>();
        // The level and its name are pushed together, before the next word is read, so that errors
        // and help from there on speak of the subcommand.
        levels_.push_back({sub, parent.subcommand.get()});
        path_.push_back(sub->name);
        return read_level(index + 1);
      }
      const Arg* positional = nth_positional(next_positional);
      if (!positional)
        return fail(fmt::format("unexpected argument '{}' found", url::detail::to_valid_utf8(word)));
      if (auto step = store(*positional, current_matches(), word); !step)
        return step;
      // An argument that takes many values keeps its place, so all later positional words go to it
      // as well.
      if (!positional->many)
        ++next_positional;
    }
    return finish_level();
  }

  // The count goes down only at positional arguments, as the test before it fails for the others.
  // With a flag, <URL> and <DIR> and n = 1, <URL> lowers n to 0 and <DIR> is returned.
  const Arg* nth_positional(std::size_t n) const {
    for (const Arg& arg : current().args)
      if (arg.positional() && n-- == 0)
        return &arg;
    return nullptr;
  }

  // Checks what is missing, then fills the defaults, from the innermost
  // command outwards.
  Step finish_level() {
    while (!levels_.empty()) {
      const Command& command = current();
      Matches& matches = current_matches();
      std::vector<std::string> missing;
      // Looked for before the defaults are filled, which would otherwise make an argument that is
      // both required and defaulted seem given. All missing names of one level are reported
      // together.
      for (const Arg& arg : command.args)
        if (arg.required && !matches.contains(arg.id))
          missing.push_back(display_name(arg));
      if (!missing.empty()) {
        std::string message = "the following required arguments were not provided:";
        for (const std::string& name : missing)
          message += "\n  " + name;
        return fail(message);
      }
      if (command.subcommand_required && matches.subcommand_name.empty()) {
        std::string names;
        for (const Command& sub : command.subcommands)
          names += (names.empty() ? "" : ", ") + sub.name;
        names += ", help";
        return fail(fmt::format("'{}' requires a subcommand but one was not provided\n  [subcommands: {}]",
                                bin_, names));
      }
      for (const Arg& arg : command.args) {
        if (matches.contains(arg.id))
          continue;
        if (arg.flag()) {
          matches.values[arg.id].emplace_back(std::in_place_type<bool>, false);
        } else if (arg.default_text) {
          // A default is checked as one value and is not split at the delimiter.
          auto value = check_value(arg, *arg.default_text);
          assert(value && "a default must pass its own check");
          if (!value)
            return std::unexpected(std::move(value).error());
          matches.values[arg.id].push_back(std::move(*value));
        }
      }
      // Both stacks shrink together, so an error of the next level out shows that command's usage
      // line. At the top `path_` is already empty.
      levels_.pop_back();
      if (!path_.empty())
        path_.pop_back();
    }
    return {};
  }

  // `help [COMMAND...]`: the help of the command the names lead to.
  Step help_for(std::size_t index) {
    // Works on a copy that starts at the current command: "help a b" leads to b below a, and no
    // names at all give the help of the current command.
    std::vector<std::string> path = path_;
    const Command* command = &current();
    for (; index < args_.size(); ++index) {
      const Command* sub = command->find_subcommand(args_[index]);
      if (!sub)
        return fail(fmt::format("unrecognized subcommand '{}'", url::detail::to_valid_utf8(args_[index])));
      path.push_back(sub->name);
      command = sub;
    }
    return std::unexpected(ParseExit{help_text(top_, path, bin_, true), 0});
  }

  std::string version_text() const { return fmt::format("{} {}\n", top_.name, top_.version); }

  const Command& top_;
  std::span<const std::string> args_;
  std::string bin_;
  std::vector<Level> levels_;
  std::vector<std::string> path_;
};

// Every name must exist below the one before it. An empty path gives the top command itself.
const Command& command_at(const Command& top, std::span<const std::string> path) {
  const Command* command = &top;
  for (const std::string& name : path) {
    const Command* sub = command->find_subcommand(name);
    assert(sub);
    command = sub;
  }
  return *command;
}

// The global arguments of the enclosing commands, shown among the options.
std::vector<const Arg*> visible_args(const Command& top, std::span<const std::string> path) {
  std::vector<const Arg*> out;
  const Command& command = command_at(top, path);
  for (const Arg& arg : command.args)
    out.push_back(&arg);
  const Command* level = &top;
  for (const std::string& name : path) {
    // Looks at `level` before stepping down, so the last command of the path is not visited and
    // its own global arguments are not listed twice.
    for (const Arg& arg : level->args)
      if (arg.global)
        out.push_back(&arg);
    level = level->find_subcommand(name);
  }
  return out;
}

std::string option_column(const Arg& arg) {
  // Without a short name, four spaces stand where "-o, " would be, so the long names line up.
  std::string left = arg.short_name ? fmt::format("-{}", *arg.short_name) : "  ";
  if (!arg.long_name.empty())
    left += fmt::format("{}--{}", arg.short_name ? ", " : "  ", arg.long_name);
  if (!arg.flag())
    left += fmt::format(" <{}>", arg.value_name);
  return left;
}

std::string help_column(const Arg& arg) {
  std::string text = arg.help;
  if (arg.default_text && !arg.flag())
    text += fmt::format(" [default: {}]", *arg.default_text);
  if (!arg.check.possible.empty()) {
    std::string list;
    for (const std::string& value : arg.check.possible)
      list += (list.empty() ? "" : ", ") + value;
    text += fmt::format(" [possible values: {}]", list);
  }
  return text;
}

} // namespace

std::expected<Matches, ParseExit> parse(const Command& top, std::span<const std::string> args) {
  return Parser(top, args).run();
}

std::string usage_line(const Command& top, std::span<const std::string> path, std::string_view bin) {
  const Command& command = command_at(top, path);
  std::string line = fmt::format("Usage: {}", bin);
  for (const std::string& name : path)
    line += " " + name;
  line += " [OPTIONS]";
  for (const Arg& arg : command.args)
    if (arg.required && !arg.positional())
      line += " " + display_name(arg);
  // A required argument shows as "<URL>", an optional one as "[<DIR>]". Options are named in the
  // line only when required; "[OPTIONS]" stands for the others.
  for (const Arg& arg : command.args)
    if (arg.positional())
      line += " " + (arg.required ? display_name(arg) : "[" + display_name(arg) + "]");
  if (!command.subcommands.empty())
    line += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return line;
}

std::string help_text(const Command& top, std::span<const std::string> path, std::string_view bin,
                      bool long_help) {
  const Command& command = command_at(top, path);
  // A long text equal to the short one does not count, so the help does not promise more than it
  // has.
  bool has_long = !command.long_about.empty() && command.long_about != command.about;
  std::vector<std::pair<std::string, std::string>> commands, positionals, options;
  for (const Command& sub : command.subcommands)
    commands.emplace_back(sub.name, sub.about);
  if (!command.subcommands.empty())
    commands.emplace_back("help", "Print this message or the help of the given subcommand(s)");
  for (const Arg* arg : visible_args(top, path)) {
    if (arg->positional())
      positionals.emplace_back(display_name(*arg), help_column(*arg));
    else
      options.emplace_back(option_column(*arg), help_column(*arg));
  }
  // Help and version, like the "help" command above, are handled by the parser and are not in the
  // tree, so their rows are added by hand.
  options.emplace_back("-h, --help",
                       has_long && !long_help ? "Print help (see more with '--help')" : "Print help");
  if (path.empty() && !top.version.empty())
    options.emplace_back("-V, --version", "Print version");

  // One width for all three sections: with a longest left cell of 20 characters, every right cell
  // starts after 2 + 20 + 2 = 24.
  std::size_t width = 0;
  for (auto* list : {&commands, &positionals, &options})
    for (const auto& [left, right] : *list)
      width = std::max(width, left.size());

  std::string out = (long_help && has_long ? command.long_about : command.about) + "\n\n";
  out += usage_line(top, path, bin) + "\n";
  auto section = [&](std::string_view title, const auto& rows) {
    if (rows.empty())
      return;
    out += fmt::format("\n{}:\n", title);
    for (const auto& [left, right] : rows)
      out += fmt::format("  {:<{}}  {}\n", left, width, right);
  };
  section("Commands", commands);
  section("Arguments", positionals);
  section("Options", options);
  return out;
}

std::string error_frame(const Command& top, std::span<const std::string> path, std::string_view bin,
                        std::string_view message) {
  return fmt::format("error: {}\n\n{}\n\nFor more information, try '--help'.\n", message,
                     usage_line(top, path, bin));
}

} // namespace tov::cli
