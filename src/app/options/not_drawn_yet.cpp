// The pages and sub-windows whose bodies are still to come: each shows
// that it is not drawn yet, and a sub-window of theirs closes at once.
#include "app/options/pages.hpp"
#include "app/options/sub_windows.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

void not_drawn_yet(float x, float y) {
  winui::caption(*ImGui::GetWindowDrawList(), x + 21, y + 100, i18n::tr("This page is not drawn yet."),
                 winui::colour(theme::Role::text_muted));
}

} // namespace

void proxy_page(OptionsState&, const PageContext&, float x, float y) {
  not_drawn_yet(x, y);
}
void accounts_page(OptionsState&, const PageContext&, float x, float y) {
  not_drawn_yet(x, y);
}
void remote_page(OptionsState&, const PageContext&, float x, float y) {
  not_drawn_yet(x, y);
}

Stays show_dns_window(OptionsState&, DnsWindow&, const PageContext&, dialogs::DialogWindows&) {
  return Stays::no;
}
Stays show_account_window(OptionsState&, AccountWindow&, const PageContext&, dialogs::DialogWindows&) {
  return Stays::no;
}
Stays show_pair_window(OptionsState&, PairWindow&, const PageContext&, dialogs::DialogWindows&) {
  return Stays::no;
}

} // namespace tov::options
