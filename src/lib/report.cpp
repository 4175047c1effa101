// The process's reporter: standard output for counts, standard error and the diagnostics log for
// warnings.
#include "lib/report.h"

#include "diagnostics/diagnostics.h"

#include <cstdio>
#include <string>

namespace mq::lib {
namespace {

class StandardReporter final : public Reporter {
 public:
  void print(std::string_view line) override { write(stdout, line); }
  // Standard error and an "error" record in the diagnostics log.
  void warn(std::string_view line) override { diagnostics::warned(line); }

 private:
  static void write(std::FILE* stream, std::string_view line) {
    // One write per line so that lines from several threads do not interleave.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
};

}  // namespace

Reporter& standard_reporter() {
  static StandardReporter reporter;
  return reporter;
}

}  // namespace mq::lib
