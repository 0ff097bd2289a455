// The rows of the categories and queues panel, built from the App each frame.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/app/shared_ops.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/model/category_lookup.hpp"
#include "app/settings/display_order.hpp"

namespace tov::main_window {
namespace {

using model::CategoryKind;

struct CategoryIcon {
  const char* design;
  const char* classic;
};

// Indexed by the category kind.
constexpr std::array<CategoryIcon, 8> k_category_icons{{
    {"cat-documents", "page_white"},
    {"cat-compressed", "page_white_zip"},
    {"cat-documents", "page_white"},
    {"cat-music", "music"},
    {"cat-programs", "application_xp"},
    {"cat-video", "film"},
    {"cat-torrents", "folder_link"},
    {"cat-folder", "folder"},
}};

// The kind is used directly as the table index, so the table's order has to follow the enum's
// values; a kind of 8 or more makes at() throw std::out_of_range.
winui::ItemIcon category_icon(model::Category category) {
  const auto& icon = k_category_icons.at(static_cast<std::size_t>(category.kind));
  return winui::Themed{icon.design, icon.classic};
}

// Appends one top-level row and, when its branch is open, a level 1 row for each visible category.
// `make_view` turns a category into the view its row stands for, which is all that sets the
// children of the three groups apart.
template <class MakeView>
void add_tree_group(std::vector<TreeNode>& nodes, const app::App& app, std::uint64_t count, std::string label,
                    bool open, winui::ItemIcon icon, std::optional<std::string> badge, DownloadsView view,
                    Branch branch, MakeView make_view) {
  // A view that was never chosen counts as All Downloads, so that row is the selected one.
  const DownloadsView current = app.settings.view.value_or(DownloadsView::all());
  TreeNode group;
  group.count = count;
  // A count of zero is not shown; the category rows below carry no count at all.
  group.has_count = group.count > 0;
  group.icon = std::move(icon);
  group.label = std::move(label);
  group.badge = std::move(badge);
  // Only an exact match selects the header. With a category's view current, its own row is
  // selected instead, and while the branch is closed no row of the group is.
  group.selected = view == current;
  group.expand = open ? Expand::open : Expand::closed;
  group.target = {view};
  group.branch = branch;
  nodes.push_back(std::move(group));
  if (!open)
    return;
  for (model::Category category : model::visible_categories()) {
    TreeNode child;
    child.icon = category_icon(category);
    child.label = model::category_name(category);
    child.level = 1;
    const DownloadsView child_view = make_view(category);
    child.selected = child_view == current;
    child.target = {child_view};
    nodes.push_back(std::move(child));
  }
}

} // namespace

std::uint64_t finished_count(const app::App& app) {
  return static_cast<std::uint64_t>(std::ranges::count_if(app.items, [&](const model::Item& item) {
    return model::item_in_view(item, DownloadsView::finished(), {});
  }));
}

// The groups are appended in display order, top to bottom. A caller's `finished_known` must not
// exceed the list's length, because the unfinished count is an unsigned subtraction: 10 downloads
// with 3 finished give 7 unfinished.
std::vector<TreeNode> tree_nodes(const app::App& app, std::optional<std::uint64_t> finished_known) {
  // One pass over the list for the three counts: with a long list it is
  // the panel's whole cost, so the panel keeps it while the list stays.
  const std::uint64_t finished = finished_known ? *finished_known : finished_count(app);
  const auto all = static_cast<std::uint64_t>(app.items.size());
  std::vector<TreeNode> nodes;
  add_tree_group(nodes, app, all, "All Downloads", app.all_downloads_open, winui::Themed{"cat-all", "folder"},
                 std::nullopt, DownloadsView::all(), Branch::all,
                 [](model::Category c) { return DownloadsView::cat(c); });
  add_tree_group(nodes, app, all - finished, "Unfinished", app.unfinished_open,
                 winui::Themed{"cat-unfinished", "folder_go"}, std::nullopt, DownloadsView::unfinished(),
                 Branch::unfinished, [](model::Category c) { return DownloadsView::unfinished(c); });
  add_tree_group(nodes, app, finished, "Finished", app.finished_open, winui::Themed{"cat-finished", "folder"},
                 std::string("tick"), DownloadsView::finished(), Branch::finished,
                 [](model::Category c) { return DownloadsView::finished(c); });

  const DownloadsView current = app.settings.view.value_or(DownloadsView::all());
  // The target is left without a view, which is what makes is_header() true for this row; it is
  // never selected and has no count.
  TreeNode queues;
  queues.icon = winui::Themed{"cat-queues", "folder"};
  queues.label = "Queues";
  queues.badge = "page_white_stack";
  queues.expand = app.queues_open ? Expand::open : Expand::closed;
  queues.branch = Branch::queues;
  nodes.push_back(std::move(queues));
  if (app.queues_open)
    for (std::size_t index = 0; index < app.queues.size(); ++index) {
      const auto& queue = app.queues[index];
      TreeNode child;
      child.icon = winui::MenuImage{"page_white_stack"};
      child.label = queue.name;
      child.level = 1;
      if (queue.sync)
        child.badge = "tick";
      // The view refers to the queue by its position in `app.queues`, not by name, so two queues
      // with the same name still get different targets.
      child.target = {DownloadsView::queue_at(index)};
      child.selected = *child.target.view == current;
      nodes.push_back(std::move(child));
    }
  return nodes;
}

// The enum's numeric value is what toggle_panel_node receives, so renumbering Branch would change
// which flag a row flips.
void toggle_branch(app::App& app, Branch branch) {
  app::toggle_panel_node(app, static_cast<std::uint32_t>(branch));
}

float panel_width(std::uint32_t stored, float content_width) {
  // Raising the upper limit to 100 keeps it from falling below the lower one, which std::clamp
  // requires. Content 800 wide allows 480, so a stored 600 gives 480; content 150 wide would allow
  // 90, so the result is 100.
  const float most = std::max(0.6F * content_width, 100.0F);
  return std::clamp(static_cast<float>(stored), 100.0F, most);
}

void sync_side_panel_settings(app::App& app, SidePanelState& state) {
  auto& s = app.settings;
  // On the first call the settings win: they are copied to the App and nothing is marked changed.
  // Without the early return's copy, the App's initial flags would be written over the stored
  // ones.
  if (!state.synced) {
    state.synced = true;
    app.categories_panel_shown = s.show_categories;
    app.all_downloads_open = s.branches[0];
    app.unfinished_open = s.branches[1];
    app.finished_open = s.branches[2];
    app.queues_open = s.branches[3];
    state.view_seen = s.view;
    return;
  }
  if (s.view != state.view_seen) {
    state.view_seen = s.view;
    app.list_dirty = true;
  }
  // The order must match the indexes read on the first call: all, unfinished, finished, queues.
  const std::array<bool, 4> branches{app.all_downloads_open, app.unfinished_open, app.finished_open,
                                     app.queues_open};
  // Writing only on a difference keeps the list from being marked changed on every frame.
  if (s.show_categories != app.categories_panel_shown || s.branches != branches) {
    s.show_categories = app.categories_panel_shown;
    s.branches = branches;
    app.list_dirty = true;
  }
}

} // namespace tov::main_window
