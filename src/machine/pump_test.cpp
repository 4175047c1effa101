// Tests of the machine-load sampling loop with a scripted source and a fake clock.
#include "machine/pump.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace mq::machine {
namespace {

using namespace std::chrono_literals;

// Drives pump with a scripted load source and a clock that moves only when slept on, then checks
// what was emitted, at what time, and which troubles were reported. run wires both fakes into a
// Sampler, ends the loop through keep_going after the asked number of ticks and gathers the
// results in a Recorder. The source uses up one scripted reading per refresh, and pump refreshes
// once before its first tick, so tests of given figures put a throwaway reading in front.
struct Reading {
  float cpu = 10;
  std::uint64_t total = 1000;
  std::uint64_t available = 400;
};

// Hands out one scripted reading per refresh (the priming refresh included).
class ScriptedSource final : public Source {
 public:
  explicit ScriptedSource(std::deque<Reading> readings) : m_readings(std::move(readings)) {}
  void refresh() override {
    ++refreshes;
    // Once the script is used up the last reading stays current. An empty script therefore serves
    // the default Reading for the whole run, which is enough for the tests that look only at
    // times.
    if (!m_readings.empty()) {
      m_current = m_readings.front();
      m_readings.pop_front();
    }
  }
  float cpu_usage() const override { return m_current.cpu; }
  std::uint64_t total_memory() const override { return m_current.total; }
  std::uint64_t available_memory() const override { return m_current.available; }
  int refreshes = 0;

 private:
  std::deque<Reading> m_readings;
  Reading m_current;
};

// Time moves only by sleeping, plus any lateness queued for the next sleeps.
class FakeClock final : public Clock {
 public:
  TimePoint now() override { return m_now; }
  // Each sleep uses up at most one lateness entry: a 2 s sleep with 1500 ms queued moves the clock
  // by 3.5 s, and the following sleep is exact again if nothing else is queued.
  void sleep(std::chrono::steady_clock::duration duration) override {
    m_now += duration;
    if (!lateness.empty()) {
      m_now += lateness.front();
      lateness.pop_front();
    }
  }
  std::deque<std::chrono::steady_clock::duration> lateness;
  TimePoint m_now{};
};

// samples and sample_times grow in step and include emissions that were then made to fail, because
// both are recorded before the outcome is chosen.
struct Recorder {
  std::vector<MachineLoad> samples;
  std::vector<Clock::TimePoint> sample_times;
  std::vector<std::string> troubles;
  std::deque<bool> emit_fails;  // one per emission; missing entries succeed
};

// Runs the pump for `ticks` ticks.
Recorder run(ScriptedSource& source, FakeClock& clock, int ticks, std::deque<bool> emit_fails = {}) {
  Recorder recorder;
  recorder.emit_fails = std::move(emit_fails);
  Sampler sampler{.source = &source};
  // The old count is compared before it grows, so ticks = 2 answers true, true, false, and ticks =
  // 0 ends the loop at the first question.
  int asked = 0;
  pump(sampler, clock,
       {
           .keep_going = [&] { return asked++ < ticks; },
           .emit = [&](const MachineLoad& load) -> std::optional<std::string> {
             recorder.samples.push_back(load);
             recorder.sample_times.push_back(clock.now());
             // The emptiness check must come first, since front() on an empty deque is undefined.
             const bool fail = !recorder.emit_fails.empty() && recorder.emit_fails.front();
             if (!recorder.emit_fails.empty()) recorder.emit_fails.pop_front();
             if (fail) return "window gone";
             return std::nullopt;
           },
           .report = [&](const Trouble& trouble) {
             if (const auto* failed = std::get_if<EmitFailed>(&trouble)) {
               recorder.troubles.push_back("emit: " + failed->error);
             } else {
               recorder.troubles.push_back("refused");
             }
           },
       });
  return recorder;
}

// Used memory is total minus available, 1000 - 400 = 600. With 1500 available of 1000 the unsigned
// difference would wrap to a huge number, so the expected figure is 0.
TEST(PumpTest, SampleFigures) {
  struct Case {
    std::string_view name;
    Reading reading;
    MachineLoad expected;
  };
  const Case cases[] = {
      {"plain", {25.5f, 1000, 400}, {25.5, 600, 1000}},
      {"usage above 100 is clamped", {120, 1000, 400}, {100, 600, 1000}},
      {"negative usage is clamped", {-3, 1000, 400}, {0, 600, 1000}},
      {"available above total", {5, 1000, 1500}, {5, 0, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The priming refresh takes the default reading, which leaves the case's own reading for the
    // single tick.
    ScriptedSource source({Reading{}, c.reading});
    FakeClock clock;
    const Recorder recorder = run(source, clock, 1);
    ASSERT_EQ(recorder.samples.size(), 1u);
    EXPECT_EQ(recorder.samples[0], c.expected);
  }
}

// NaN is unequal even to itself, so the sample is checked with isnan instead of being compared
// whole. JSON has no NaN, and the library writes null in its place.
TEST(PumpTest, NotANumberPassesThroughAndWritesNull) {
  ScriptedSource source({Reading{}, Reading{.cpu = std::numeric_limits<float>::quiet_NaN()}});
  FakeClock clock;
  const Recorder recorder = run(source, clock, 1);
  ASSERT_EQ(recorder.samples.size(), 1u);
  EXPECT_TRUE(std::isnan(recorder.samples[0].cpu_percent));
  EXPECT_EQ(nlohmann::ordered_json(recorder.samples[0]).dump(),
            R"({"cpuPercent":null,"memUsedBytes":600,"memTotalBytes":1000})");
}

// The one refresh counted here is the priming one, made although no tick follows.
TEST(PumpTest, StopAtOnceRefreshesOnceAndEmitsNothing) {
  ScriptedSource source({});
  FakeClock clock;
  const Recorder recorder = run(source, clock, 0);
  EXPECT_EQ(source.refreshes, 1);
  EXPECT_TRUE(recorder.samples.empty());
}

TEST(PumpTest, FirstSampleComesAfterOnePeriod) {
  ScriptedSource source({});
  FakeClock clock;
  const Recorder recorder = run(source, clock, 3);
  ASSERT_EQ(recorder.sample_times.size(), 3u);
  const auto start = Clock::TimePoint{};
  EXPECT_EQ(recorder.sample_times[0] - start, 2s);
  EXPECT_EQ(recorder.sample_times[1] - start, 4s);
  EXPECT_EQ(recorder.sample_times[2] - start, 6s);
}

// Only the first sleep is late. Waking at 2 + 1.5 = 3.5 s leaves the 4 s grid point ahead, so it
// is kept. Waking 2 s late lands exactly on 4 s, which counts as a new start: the next sample
// comes at 6 s, not at once.
TEST(PumpTest, LateWakeUps) {
  struct Case {
    std::string_view name;
    std::chrono::steady_clock::duration late;
    // Times of the first two samples since the start.
    std::chrono::steady_clock::duration first, second;
  };
  const Case cases[] = {
      // Still inside the period: the grid stays, the next tick comes 0.5 s after the wake.
      {"1.5 s late keeps the grid", 1500ms, 3500ms, 4s},
      // A whole hour late: one sample at the wake, the next 2 s later, nothing for the gap.
      {"an hour late starts a new grid", 1h, 1h + 2s, 1h + 4s},
      {"exactly one period late starts a new grid", 2s, 4s, 6s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSource source({});
    FakeClock clock;
    clock.lateness = {c.late};
    const Recorder recorder = run(source, clock, 2);
    ASSERT_EQ(recorder.sample_times.size(), 2u);
    EXPECT_EQ(recorder.sample_times[0] - Clock::TimePoint{}, c.first);
    EXPECT_EQ(recorder.sample_times[1] - Clock::TimePoint{}, c.second);
  }
}

// Refusals and failed emissions form separate runs, and a run ends only with a success of its own
// kind. In the last case the refusal emits nothing, so the second failure still belongs to the
// first run and stays silent.
TEST(PumpTest, RunsOfTroubleAreReportedOnce) {
  const Reading good{};
  const Reading refused{.total = 0};
  struct Case {
    std::string_view name;
    std::deque<Reading> readings;  // after the priming one
    std::deque<bool> emit_fails;
    std::vector<std::string> troubles;
    // Counts attempted emissions, failed ones included: the second case has four failures and
    // still expects 5.
    std::size_t emitted;
  };
  const Case cases[] = {
      {"refusals, one good, one refusal",
       {refused, refused, refused, good, refused}, {}, {"refused", "refused"}, 1},
      {"failures, one success, one failure",
       {good, good, good, good, good}, {true, true, true, false, true},
       {"emit: window gone", "emit: window gone"}, 5},
      {"a refusal between two failures is no success",
       {good, refused, good}, {true, true}, {"emit: window gone", "refused"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Reading> readings = c.readings;
    readings.push_front(good);
    ScriptedSource source(readings);
    FakeClock clock;
    // One tick per listed reading, so the script ends together with the loop.
    const Recorder recorder = run(source, clock, static_cast<int>(c.readings.size()), c.emit_fails);
    EXPECT_EQ(recorder.troubles, c.troubles);
    EXPECT_EQ(recorder.samples.size(), c.emitted);
  }
}

}  // namespace
}  // namespace mq::machine
