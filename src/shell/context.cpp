// Builds and checks the application context on its own thread.
#include "shell/context.h"

#include "shell/assets.h"
#include "shell/csp.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace mq::shell {

// Validates the embedded asset table and builds the policy header, giving either a complete
// context or the first reason found. generate_app_context() runs this on a second thread through a
// ContextJob on its own stack, waits for it, and then returns the context or ends the process.
std::expected<AppContext, std::string> build_app_context(std::span<const EmbeddedAsset> assets,
                                                         std::string_view policy_sources) {
  // Looks for a neighbouring pair that is not strictly rising, so a repeated path counts as
  // unsorted too. An empty table passes here and fails on the missing page.
  const bool sorted = std::adjacent_find(assets.begin(), assets.end(), [](const auto& a, const auto& b) {
                        return !(a.path < b.path);
                      }) == assets.end();
  if (!sorted) return std::unexpected(std::string("the asset table is not sorted by path"));
  if (find_asset(assets, "/index.html") == nullptr) {
    return std::unexpected(std::string("the asset table has no /index.html"));
  }
  auto policy = content_security_policy(policy_sources);
  if (!policy) return std::unexpected(policy.error());
  return AppContext{.assets = assets, .content_security_policy = std::move(*policy)};
}

namespace {

// Stays empty until the thread stores an outcome, which keeps "no result" apart from a reported
// error.
struct ContextJob {
  std::optional<std::expected<AppContext, std::string>> result;
};

void* build_on_thread(void* raw) {
  pthread_setname_np(pthread_self(), "mq-context");
  auto* job = static_cast<ContextJob*>(raw);
  job->result = build_app_context(embedded_assets(), embedded_policy_sources());
  return nullptr;
}

}  // namespace

AppContext generate_app_context() {
  constexpr std::size_t stack_size = 8 * 1024 * 1024;
  ContextJob job;
  pthread_attr_t attributes;
  pthread_t thread;
  // The && chain stops at the first failing call, so the thread is created only with the requested
  // stack size set.
  const bool started = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                       pthread_create(&thread, &attributes, build_on_thread, &job) == 0;
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  // The thread writes into the local job, so it must have finished before job is read or goes out
  // of scope.
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 job.result ? job.result->error().c_str() : "no result");
    std::exit(101);
  }
  return std::move(**job.result);
}

}  // namespace mq::shell
