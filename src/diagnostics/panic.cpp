// The fatal-error handler: an uncaught exception or a fatal signal writes a "panic" record
// straight into today's day file, then the previous handler reports and ends the process.
#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "diagnostics/diagnostics.h"
#include "diagnostics/line.h"
#include "diagnostics/signal_stack.h"
#include "paths/paths.h"
#include "util/fs.h"
#include "util/time.h"

namespace mq::diagnostics {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Filled once by install_panic_hook, before any handler can run, and only read afterwards, so
// that the signal handler needs neither allocation nor locks.
char g_folder[4096];
std::size_t g_folder_length = 0;
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[NSIG];
// Set once a panic record is written, so that the abort following an uncaught exception does not
// write a second one.
std::atomic<bool> g_recorded{false};
alignas(16) char g_alternate_stack[signal_stack_bytes];

// A fixed-size line builder for the signal handler: no allocation, truncates silently.
class FixedText {
 public:
  void add(const char* text) { add(text, std::strlen(text)); }
  void add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && m_length + 1 < sizeof m_buffer; ++i) {
      m_buffer[m_length++] = text[i];
    }
  }
  void add_number(unsigned long long value, int width = 1, int base = 10) {
    char digits[32];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0 && count < 32);
    for (int i = count; i < width; ++i) add("0", 1);
    while (count > 0) add(&digits[--count], 1);
  }
  [[nodiscard]] const char* data() const { return m_buffer; }
  [[nodiscard]] std::size_t size() const { return m_length; }
  [[nodiscard]] const char* c_str() {
    m_buffer[m_length] = '\0';
    return m_buffer;
  }

 private:
  char m_buffer[8192];
  std::size_t m_length = 0;
};

const char* signal_name(int number) {
  switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// The day of `civil` as YYYY-MM-DD into `out`. Async-signal-safe.
void add_day(FixedText& out, const util::time::CivilTime& civil) {
  out.add_number(static_cast<unsigned long long>(civil.year), 4);
  out.add("-");
  out.add_number(civil.month, 2);
  out.add("-");
  out.add_number(civil.day, 2);
}

// Appends `line` and "\n" to today's day file with one write. Async-signal-safe.
void append_to_today(const char* line, std::size_t length) {
  if (g_folder_length == 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto civil = util::time::civil_utc(util::time::SystemTime(std::chrono::seconds(now.tv_sec)));
  FixedText path;
  path.add(g_folder, g_folder_length);
  ::mkdir(path.c_str(), 0777);
  path.add("/morvaquentis-");
  add_day(path, civil);
  path.add(".log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line, length);
  (void)ignored;
  ::close(fd);
}

// The stamp of the current time into `out`. Async-signal-safe.
void add_stamp(FixedText& out) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto civil = util::time::civil_utc(util::time::SystemTime(std::chrono::seconds(now.tv_sec)));
  add_day(out, civil);
  out.add("T");
  out.add_number(civil.hour, 2);
  out.add(":");
  out.add_number(civil.minute, 2);
  out.add(":");
  out.add_number(civil.second, 2);
  out.add(".");
  out.add_number(static_cast<unsigned long long>(now.tv_nsec / 1'000'000), 3);
}

std::uintptr_t program_counter(void* context) {
  if (context == nullptr) return 0;
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.pc);
#else
  (void)user;
  return 0;
#endif
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  if (!g_recorded.exchange(true)) {
    // Every text here is ASCII without quotes or backslashes, so nothing needs escaping.
    FixedText line;
    line.add("{\"ts\":\"");
    add_stamp(line);
    line.add("\",\"kind\":\"panic\",\"at\":\"");
    const std::uintptr_t pc = program_counter(context);
    if (pc != 0) {
      line.add("pc 0x");
      line.add_number(pc, 1, 16);
    } else {
      line.add("unknown");
    }
    line.add("\",\"text\":\"fatal signal ");
    line.add(signal_name(number));
    line.add(" (");
    line.add_number(static_cast<unsigned>(number));
    line.add(")");
    if (number == SIGSEGV || number == SIGBUS) {
      line.add(", fault address 0x");
      line.add_number(reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr), 1,
                      16);
    }
    line.add("\"}\n");
    append_to_today(line.data(), line.size());
    FixedText report;
    report.add("morvaquentis: fatal signal ");
    report.add(signal_name(number));
    report.add("\n");
    ssize_t ignored = ::write(STDERR_FILENO, report.data(), report.size());
    (void)ignored;
  }
  // Hand the signal to the handler that was there before (usually the default, which ends the
  // process): it is delivered again when this handler returns.
  ::sigaction(number, &g_previous_actions[number], nullptr);
  ::raise(number);
}

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  std::string type = "an unknown type";
  if (const std::type_info* info = abi::__cxa_current_exception_type()) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
    type = status == 0 && demangled != nullptr ? demangled : info->name();
    std::free(demangled);
  }
  std::string text = "terminate called after throwing an instance of '" + type + "'";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    text += ": ";
    text += error.what();
  } catch (...) {
  }
  return text;
}

void on_terminate() {
  if (!g_recorded.exchange(true)) {
    const Stamp stamp = now();
    std::string line = compose(stamp.text, "panic", std::nullopt,
                               Fields{{"at", "unknown"}, {"text", describe_current_exception()}});
    line.push_back('\n');
    append_to_today(line.data(), line.size());
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

void fatal(std::string_view message, std::source_location where) {
  if (!g_recorded.exchange(true)) {
    const Stamp stamp = now();
    const std::string at = std::string(where.file_name()) + ":" + std::to_string(where.line());
    std::string line = compose(stamp.text, "panic", std::nullopt, Fields{{"at", at}, {"text", std::string(message)}});
    line.push_back('\n');
    append_to_today(line.data(), line.size());
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // Nothing else has to end in order: the record is on disk, and the threads start-up already
  // began must not run static destructors under their feet.
  std::_Exit(101);
}

void install_panic_hook() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  if (!enabled()) return;
  auto home = paths::morvaquentis_home();
  if (!home) return;
  const std::string folder = (*home / "logs").string();
  // The handler can create the last folder only; the writer usually made it already.
  (void)util::fs::create_folders(*home / "logs");
  if (folder.size() + 64 >= sizeof g_folder) return;
  std::memcpy(g_folder, folder.data(), folder.size());
  g_folder_length = folder.size();

  g_previous_terminate = std::set_terminate(on_terminate);

  // A stack overflow leaves no stack for the handler: give this thread an alternate one.
  stack_t alternate{};
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  ::sigaltstack(&alternate, nullptr);
  for (const int number : fatal_signals) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, &g_previous_actions[number]);
  }
}

}  // namespace mq::diagnostics
