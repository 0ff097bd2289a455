/*
 * Holds the pass-through switch as one flag per thread, which each guard saves on entry and puts
 * back on exit.
 */
#include "app/settings/secret_codec.hpp"

namespace tov::settings {
namespace {

thread_local bool t_pass_through = false;

} // namespace

SecretPassThrough::SecretPassThrough() : was_on_(t_pass_through) {
  t_pass_through = true;
}

SecretPassThrough::~SecretPassThrough() {
  t_pass_through = was_on_;
}

bool secrets_pass_through() {
  return t_pass_through;
}

} // namespace tov::settings
