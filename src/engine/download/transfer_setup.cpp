#include "engine/download/transfer_setup.hpp"

#include <mutex>

#include "engine/download/download_answer.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/planner.hpp"

namespace tov::download {

std::shared_ptr<TransferContext> make_transfer_context(TransferSetup setup) {
  const bool moved = setup.final_request.address.serialize() != setup.job.address.serialize();
  const bool posts = setup.final_request.body != nullptr;
  auto context = std::make_shared<TransferContext>(std::move(setup.settings), std::move(setup.part_file),
                                                   std::move(setup.shared), setup.job_cancel.child(),
                                                   setup.size, std::move(setup.final_request));
  context->state_file = std::move(setup.state_file);
  if (moved)
    context->requested = std::move(setup.job);
  context->client = std::move(setup.client);
  context->redirected = std::move(setup.redirected);
  context->validators = std::move(setup.validators);
  context->ranges_advertised = setup.ranges_advertised;
  context->one_until_verdict = posts && !setup.answered_partial;
  const std::string name = setup.target.filename().string();
  context->target_is_web_page = looks_like_web_page(name, setup.content_type);
  context->ranges_verdict = setup.answered_partial ? 1 : 0;
  return context;
}

std::chrono::nanoseconds take_over_time(std::chrono::nanoseconds latency) {
  const std::chrono::nanoseconds twice = 2 * latency;
  return twice > k_least_take_over ? twice : std::chrono::nanoseconds(k_least_take_over);
}

void install_planner(JobShared& shared, std::uint64_t size, std::uint64_t min_split,
                     std::chrono::nanoseconds take_over) {
  planner::Planner planner = planner::new_planner(size, min_split);
  planner.slow_after = take_over;
  shared.plan() = std::move(planner);
}

} // namespace tov::download
