#include "engine/pac/pac_runner.hpp"

#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>

#include "engine/pac/pac_channel.hpp"
#include "engine/pac/pac_duktape.hpp"

namespace tov::pac {

namespace {

// Asks the program and waits for its reply; "" when it is gone.
std::string ask(int fd, char request, std::string_view payload, char reply) {
  if (!channel::write_message(fd, request, payload))
    return {};
  auto message = channel::read_message(fd);
  if (!message || message->type != reply)
    return {};
  return std::move(message->payload);
}

} // namespace

void confine_runner() {
  // NOTE: a program that dies while its script loops must not leave the loop
  // running; the CPU limit also covers a death before this line.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  rlimit cpu{.rlim_cur = 40, .rlim_max = 41};
  ::setrlimit(RLIMIT_CPU, &cpu);
  rlimit core{.rlim_cur = 0, .rlim_max = 0};
  ::setrlimit(RLIMIT_CORE, &core);
}

int serve_evaluation(int fd) {
  auto message = channel::read_message(fd);
  if (!message || message->type != channel::start)
    return 2;
  auto start = channel::decode_start(message->payload);
  if (!start)
    return 2;

  Host functions;
  functions.resolve = [fd](std::string_view name) {
    return ask(fd, channel::resolve, name, channel::resolved);
  };
  functions.my_ip = [fd] { return ask(fd, channel::ask_my_ip, {}, channel::my_ip); };

  Evaluation evaluation{
      .script = start->script,
      .url = start->url,
      .host = start->host,
      .functions = &functions,
      .heap_bytes = static_cast<std::size_t>(start->heap_bytes),
      .now_ms = start->now_ms,
  };
  auto result = evaluate(evaluation);
  bool sent = result ? channel::write_message(fd, channel::answer, *result)
                     : channel::write_message(fd, channel::failure, result.error());
  return sent ? 0 : 1;
}

} // namespace tov::pac
