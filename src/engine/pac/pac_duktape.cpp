#include "engine/pac/pac_duktape.hpp"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include <duktape.h>

#include "engine/pac/pac_prelude.hpp"

// NOTE: Debian's Duktape is built as C: its errors are longjmp()s, which skip
// C++ destructors. Code that runs inside the engine (the host functions and
// run_all below) therefore calls the engine only while no C++ object with a
// destructor is alive in its frame; C++ work happens in noexcept helpers that
// leave their results in plain buffers.

namespace tov::pac {

namespace {

constexpr int k_fatal_exit = 70;

// Allocations carry their size in front, so the heap can be counted exactly.
struct alignas(16) BlockHeader {
  std::size_t size;
};

struct HeapBudget {
  std::size_t limit = 0;
  std::size_t used = 0;
};

void* budget_alloc(void* udata, duk_size_t size) {
  auto* budget = static_cast<HeapBudget*>(udata);
  if (size > budget->limit - budget->used)
    return nullptr;
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (block == nullptr)
    return nullptr;
  block->size = size;
  budget->used += size;
  return block + 1;
}

void budget_free(void* udata, void* pointer) {
  if (pointer == nullptr)
    return;
  auto* budget = static_cast<HeapBudget*>(udata);
  auto* block = static_cast<BlockHeader*>(pointer) - 1;
  budget->used -= block->size;
  std::free(block);
}

void* budget_realloc(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr)
    return budget_alloc(udata, size);
  if (size == 0) {
    budget_free(udata, pointer);
    return nullptr;
  }
  auto* budget = static_cast<HeapBudget*>(udata);
  auto* block = static_cast<BlockHeader*>(pointer) - 1;
  std::size_t old_size = block->size;
  if (size > old_size && size - old_size > budget->limit - budget->used)
    return nullptr;
  auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
  if (grown == nullptr)
    return nullptr;
  grown->size = size;
  budget->used = budget->used - old_size + size;
  return grown + 1;
}

// The engine could not go on (it found no catch point for an error): the
// evaluation's process ends, which its parent reports as a script failure.
void fatal(void*, const char*) {
  ::_exit(k_fatal_exit);
}

// The evaluation running on this thread, for the host functions.
thread_local const Evaluation* current = nullptr;

constexpr std::size_t k_text_room = 64;

// Copies at most k_text_room - 1 bytes of `text`; the copied length.
std::size_t copy_text(const std::string& text, char* out) {
  std::size_t length = text.size() < k_text_room ? text.size() : 0;
  std::memcpy(out, text.data(), length);
  return length;
}

std::size_t lookup(const char* name, std::size_t length, char* out) noexcept {
  try {
    if (current->functions->resolve)
      return copy_text(current->functions->resolve(std::string_view(name, length)), out);
  } catch (...) {
  }
  return 0;
}

std::size_t local_address(char* out) noexcept {
  try {
    if (current->functions->my_ip)
      if (std::size_t copied = copy_text(current->functions->my_ip(), out))
        return copied;
  } catch (...) {
  }
  std::memcpy(out, "127.0.0.1", 9);
  return 9;
}

duk_ret_t host_resolve(duk_context* ctx) {
  const char* name = "";
  duk_size_t length = 0;
  if (!duk_is_undefined(ctx, 0))
    name = duk_to_lstring(ctx, 0, &length);
  char out[k_text_room];
  std::size_t copied = lookup(name, length, out);
  duk_push_lstring(ctx, out, copied);
  return 1;
}

duk_ret_t host_my_ip(duk_context* ctx) {
  char out[k_text_room];
  std::size_t copied = local_address(out);
  duk_push_lstring(ctx, out, copied);
  return 1;
}

// Plain data for run_all, which runs inside the engine.
struct Sources {
  const char* prelude;
  std::size_t prelude_length;
  const char* script;
  std::size_t script_length;
  const char* clock; // a redefinition of __tovNow, or nullptr
  std::size_t clock_length;
  const char* url;
  std::size_t url_length;
  const char* host;
  std::size_t host_length;
};

void run_global(duk_context* ctx, const char* source, std::size_t length) {
  duk_push_string(ctx, "eval_script");
  duk_compile_lstring_filename(ctx, DUK_COMPILE_STRICT, source, length);
  duk_call(ctx, 0);
  duk_pop(ctx);
}

// Everything between the empty heap and the answer text, under one catch
// point: any error of the engine or of the script ends it.
duk_ret_t run_all(duk_context* ctx, void* udata) {
  const auto* sources = static_cast<const Sources*>(udata);

  // String() as it is before the script runs, to turn the result into text.
  duk_push_global_stash(ctx);
  duk_get_global_string(ctx, "String");
  duk_put_prop_string(ctx, -2, "String");
  duk_pop(ctx);

  duk_push_c_function(ctx, host_resolve, 1);
  duk_put_global_string(ctx, "__tovResolve");
  duk_push_c_function(ctx, host_my_ip, 0);
  duk_put_global_string(ctx, "__tovMyIp");

  run_global(ctx, sources->prelude, sources->prelude_length);
  if (sources->clock != nullptr)
    run_global(ctx, sources->clock, sources->clock_length);
  run_global(ctx, sources->script, sources->script_length);

  duk_get_global_string(ctx, "FindProxyForURL");
  if (!duk_is_function(ctx, -1)) {
    duk_push_string(ctx, "the script has no FindProxyForURL");
    return duk_throw(ctx);
  }
  duk_push_lstring(ctx, sources->url, sources->url_length);
  duk_push_lstring(ctx, sources->host, sources->host_length);
  duk_call(ctx, 2);

  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "String");
  duk_remove(ctx, -2);
  duk_swap_top(ctx, -2);
  duk_call(ctx, 1);
  duk_to_string(ctx, -1);
  return 1;
}

} // namespace

std::expected<std::string, std::string> evaluate(const Evaluation& evaluation) {
  HeapBudget budget{.limit = evaluation.heap_bytes, .used = 0};
  duk_context* ctx = duk_create_heap(budget_alloc, budget_realloc, budget_free, &budget, fatal);
  if (ctx == nullptr)
    return std::unexpected("the JavaScript engine could not start");

  std::string clock;
  if (evaluation.now_ms)
    clock = fmt::format("__tovNow = function () {{ return new Date({}); }};", *evaluation.now_ms);
  auto prelude_text = prelude();
  Sources sources{
      .prelude = prelude_text.data(),
      .prelude_length = prelude_text.size(),
      .script = evaluation.script.data(),
      .script_length = evaluation.script.size(),
      .clock = evaluation.now_ms ? clock.c_str() : nullptr,
      .clock_length = clock.size(),
      .url = evaluation.url.data(),
      .url_length = evaluation.url.size(),
      .host = evaluation.host.data(),
      .host_length = evaluation.host.size(),
  };

  current = &evaluation;
  duk_int_t status = duk_safe_call(ctx, run_all, &sources, 0, 1);
  current = nullptr;

  duk_size_t length = 0;
  const char* text =
      status == DUK_EXEC_SUCCESS ? duk_get_lstring(ctx, -1, &length) : duk_safe_to_lstring(ctx, -1, &length);
  std::string result = text != nullptr ? std::string(text, length) : std::string("the script failed");
  duk_destroy_heap(ctx);
  if (status != DUK_EXEC_SUCCESS)
    return std::unexpected(std::move(result));
  return result;
}

} // namespace tov::pac
