// Terminal output throughput: ten fake agents each stream 1,000,000 bytes a second for 10 s into
// counting sinks. Prints the bytes lost (must be 0), the events per second in all (budget 2,000)
// and this process's CPU time as a share of one core (budget 20 %).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pty/session.h"

namespace {

// Sessions, rate and seconds multiply to the expected total: 10 * 1,000,000 * 10 = 100,000,000
// bytes.
constexpr int sessions = 10;
constexpr long rate = 1'000'000;
constexpr int seconds = 10;

// RUSAGE_SELF leaves out child processes, so the CPU spent by the agents producing the output is
// not charged to the reader.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

}  // namespace

int main() {
  using namespace mq::pty::session;
  // Atomic, so the sink may run on other threads while the main thread polls the counters.
  std::atomic<long long> bytes{0};
  std::atomic<long long> events{0};
  std::atomic<int> exits{0};
  SessionSink sink = [&](SessionEvent event) {
    if (auto* output = std::get_if<Output>(&event)) {
      bytes += static_cast<long long>(output->text.size());
      ++events;
    } else {
      // Whatever is not Output counts as an exit, and the wait below ends at one such event per
      // session. A further event kind would have to be handled apart.
      ++exits;
    }
  };
  const double cpu_before = cpu_seconds();
  const auto started = std::chrono::steady_clock::now();
  // Declared after the counters and therefore destroyed before them, which matters because the
  // sink holds references to them.
  std::vector<std::unique_ptr<PtySession>> running;
  for (int i = 0; i < sessions; ++i) {
    auto session = PtySession::spawn_program(SpawnRequest{.id = "bench-" + std::to_string(i),
                                                          .program = MQ_FAKE_AGENT,
                                                          .args = {"--quiet", "--stream", std::to_string(rate), std::to_string(seconds)},
                                                          .sink = sink});
    if (!session) {
      std::fprintf(stderr, "could not start: %s\n", session.error().to_string().c_str());
      return 1;
    }
    running.push_back(std::move(*session));
  }
  // Waits for all exits but gives up after four times the stream length, 40 s, so an agent that
  // hangs cannot block the benchmark.
  while (exits.load() < sessions && std::chrono::steady_clock::now() - started < std::chrono::seconds(seconds * 4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double cpu = cpu_seconds() - cpu_before;
  const long long expected = static_cast<long long>(sessions) * rate * seconds;
  // Bytes that had not arrived when the wait gave up count as lost too. The figures are only
  // printed: the exit code is 0 whatever they are.
  std::printf("bytes lost: %lld\n", expected - bytes.load());
  std::printf("events per second: %.0f\n", static_cast<double>(events.load()) / wall);
  std::printf("process CPU: %.1f %% of one core\n", 100.0 * cpu / wall);
  return 0;
}
