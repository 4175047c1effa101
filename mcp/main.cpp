// Entry of morvaquentis-mcp: serves the task-list tools on standard input and output.
#include "mcp/fd_stream.h"
#include "mcp/server.h"
#include "util/process.h"

#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>
#include <istream>
#include <ostream>

int main() {
  // A closed standard output must come back as a write error, not end the process.
  mq::util::process::ignore_sigpipe();
  mq::mcp::FdInputBuffer input_buffer(STDIN_FILENO);
  mq::mcp::FdOutputBuffer output_buffer(STDOUT_FILENO);
  std::istream input(&input_buffer);
  std::ostream output(&output_buffer);
  input.exceptions(std::ios::badbit);
  output.exceptions(std::ios::badbit);
  const auto served = mq::mcp::serve(input, output);
  if (!served) {
    fmt::print(stderr, "morvaquentis-mcp: {}\n", served.error());
    return 1;
  }
  return 0;
}
