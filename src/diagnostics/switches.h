// The diagnostics switches read from the environment: whether the log is written and whether
// every write into an agent session is traced. Each is read on first use and fixed for the process.
#pragma once

namespace mq::diagnostics {

// The log switch: off only when MORVAQUENTIS_LOG is "off" in any ASCII letter case.
[[nodiscard]] bool enabled();
// The rule behind enabled(), for a value of the variable (null: unset).
[[nodiscard]] bool log_on_for(const char* value);
// The trace switch: on when MORVAQUENTIS_TRACE is present, whatever its value.
[[nodiscard]] bool trace();

}  // namespace mq::diagnostics
