// The command table and its default handlers.
#include "lib/command_table.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace mq::lib {

Handler not_implemented_handler(std::string_view command) {
  return [command](App&, const Args&) -> Result {
    return std::unexpected(Rejection(CoreError::not_implemented(std::string(command))));
  };
}

CommandTable::CommandTable() {
  for (const CommandInfo& info : command_list()) {
    m_entries.emplace(info.name,
                      Entry{info.name, info.execution, not_implemented_handler(info.name)});
  }
}

void CommandTable::task(std::string_view name, Handler handler) {
  set(name, Execution::task, std::move(handler));
}

void CommandTable::in_call(std::string_view name, Handler handler) {
  set(name, Execution::in_call, std::move(handler));
}

void CommandTable::set(std::string_view name, Execution execution, Handler handler) {
  auto it = m_entries.find(name);
  // Installing a command that is not in the list, or with the other execution, is a bug of the
  // installer; stop at once rather than serve a table that differs from the list.
  if (it == m_entries.end() || it->second.execution != execution || !handler) {
    std::fprintf(stderr, "command table: bad installation of '%.*s'\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  it->second.handler = std::move(handler);
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  if (name.size() < shortest_command_name || name.size() > longest_command_name) return nullptr;
  auto it = m_entries.find(name);
  return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace mq::lib
