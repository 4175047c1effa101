// Small helpers for talking to GLib from C++ (GTK side only).
#pragma once

#include <glib.h>
#include <glib-object.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

namespace mq::shell {

// G_CALLBACK() is a macro, and a lambda with top-level commas breaks it; this is a function.
template <typename Function>
GCallback gcb(Function function) {
  return reinterpret_cast<GCallback>(+function);
}

// Runs `body`; an exception is reported and swallowed, so none crosses into GLib.
template <typename Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[shell] %s failed: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "[shell] %s failed\n", where);
  }
}

// Queues `task` on the main loop at default priority: equal priorities run first in, first out,
// so what one thread posts arrives in order, and replies are not starved by redraws (which run
// at idle priority). Any thread.
void post_to_main(std::function<void()> task);

}  // namespace mq::shell
