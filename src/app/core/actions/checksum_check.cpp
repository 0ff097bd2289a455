/*
 * Hashes a file on a worker and compares the digest with the expected one. The result reaches the
 * window through the shared slot, and also becomes a queued notice if the check's `report` flag is
 * set by the time hashing ends. The comparison is made only for the notice's text; the slot
 * carries the raw digest.
 */
#include "app/core/actions/checksum_check.hpp"

#include <algorithm>

#include "app/core/app/app.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {

std::string checksum_notice_text(const ChecksumCheck& check, const ChecksumAnswer& answer) {
  std::string file =
      i18n::isolate_bidi(i18n::first_strong_isolate, utf8::sanitized(check.file.filename().string()));
  std::string_view text;
  // Must be tested first: an unreadable answer holds a string, and std::get for the bytes would
  // throw. Digests of different lengths count as no match.
  if (answer.unreadable)
    text = "{file} could not be read to check it";
  else if (std::ranges::equal(std::get<std::vector<std::uint8_t>>(answer.data), check.expected))
    text = "{file}: the file matches its checksum ({algorithm})";
  else
    text = "{file}: the file does NOT match its checksum ({algorithm})";
  return i18n::format_named(i18n::tr(text),
                            {{"file", file}, {"algorithm", verify::display_name(check.algo)}});
}

void verify_checksum_thread(ChecksumCheck check, ResultSlot<ChecksumAnswer> slot,
                            std::function<void()> repaint, std::shared_ptr<NoticeQueue> notices) {
  ChecksumAnswer answer;
  if (auto digest = verify::file_digest(check.file, check.algo))
    answer.data = std::move(*digest);
  else
    answer = {true, digest.error().message()};
  // Read once, after hashing: a window closed later shows the answer itself.
  if (check.report->load() && notices)
    notices->queue_notice({std::string(i18n::tr("Verify checksum")), checksum_notice_text(check, answer)});
  // Stored after the notice, which still reads the answer, and before the repaint, which is to
  // show it.
  slot.store(std::move(answer));
  if (repaint)
    repaint();
}

bool start_checksum_check(App& app, ChecksumCheck check, ResultSlot<ChecksumAnswer> slot) {
  // When this gives false the worker body never ran, so nothing will arrive in `slot`.
  return app.workers
      .start([check = std::move(check), slot, repaint = app.wake, notices = app.queued_notices]() mutable {
        verify_checksum_thread(std::move(check), slot, repaint, notices);
      })
      .has_value();
}

} // namespace tov::app
