#pragma once
// The running program stood in for by a function: it records the requests a
// tool sends and gives scripted answers, so the tools can be checked without
// a channel.

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp::test {

class FakeChannel {
public:
  using Answer = std::expected<std::string, ipc::ChannelError>;

  explicit FakeChannel(Answer answer = std::string("ok\n")) : state_(std::make_shared<State>()) {
    state_->answer = std::move(answer);
  }

  void answer(Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answer = std::move(answer);
  }
  SharedChannelCall call() const {
    return std::make_shared<const ChannelCall>([state = state_](const ipc::Envelope& envelope) {
      std::lock_guard lock(state->mutex);
      state->sent.push_back(envelope);
      return state->answer;
    });
  }
  std::vector<ipc::Envelope> sent() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent;
  }

private:
  struct State {
    std::mutex mutex;
    Answer answer;
    std::vector<ipc::Envelope> sent;
  };
  std::shared_ptr<State> state_;
};

inline ipc::ChannelError not_running(std::string detail) {
  return ipc::ChannelError(ipc::ChannelErrorKind::not_running, std::move(detail));
}

} // namespace tov::mcp::test
