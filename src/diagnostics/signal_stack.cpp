// Alternate signal stacks of the threads other than the one that installed the fatal handler.
#include "diagnostics/signal_stack.h"

#include <signal.h>

#include <memory>

namespace mq::diagnostics {
namespace {

// A thread's alternate stack: switched off before its memory goes, at the thread's end.
struct ThreadSignalStack {
  std::unique_ptr<char[]> memory;
  ThreadSignalStack() = default;
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;
  ~ThreadSignalStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
  }
};
thread_local ThreadSignalStack t_signal_stack;

}  // namespace

void use_signal_stack_on_this_thread() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  auto memory = std::make_unique<char[]>(signal_stack_bytes);
  stack_t alternate{};
  alternate.ss_sp = memory.get();
  alternate.ss_size = signal_stack_bytes;
  if (::sigaltstack(&alternate, nullptr) == 0) t_signal_stack.memory = std::move(memory);
}

}  // namespace mq::diagnostics
