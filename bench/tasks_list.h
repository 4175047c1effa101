// Generates a large general task list for the task-list benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace mq::bench {

// Writes `lines` lines like the ones both programs append: about three adds in five, the rest
// state, edit, priority and done lines on earlier tasks, and a drop now and then.
inline void write_general_list(const std::filesystem::path& path, std::size_t lines) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::size_t last_add = 0;
  for (std::size_t n = 1; n <= lines; ++n) {
    const std::string at = "\"at\":\"2026-12-16T04:20:00Z\"";
    const std::size_t target = last_add == 0 ? 1 : 1 + (n * 7919) % last_add;
    switch (n % 5) {
      case 0:
      case 1:
      case 3:
        out << "{" << at << ",\"by\":\"agent\",\"description\":\"Detail of task " << n
            << " with a few words\",\"op\":\"add\",\"project\":\"/home/user/project-" << n % 4
            << "\",\"text\":\"Task number " << n << " ñ\"}\n";
        last_add = n;
        break;
      case 2:
        out << "{" << at << ",\"id\":" << target << ",\"op\":\"state\",\"state\":\""
            << (n % 3 == 0 ? "done" : "implementing") << "\"}\n";
        break;
      default:
        if (n % 45 == 4) {
          out << "{" << at << ",\"id\":" << target << ",\"op\":\"drop\"}\n";
        } else if (n % 2 == 0) {
          out << "{" << at << ",\"description\":\"\",\"id\":" << target
              << ",\"op\":\"edit\",\"text\":\"Edited " << n << "\"}\n";
        } else {
          out << "{" << at << ",\"id\":" << target << ",\"op\":\"priority\",\"priority\":\"high\"}\n";
        }
    }
  }
}

}  // namespace mq::bench
