// Stream buffers over file descriptors for the tool server's standard input and output.
#include "mcp/fd_stream.h"

#include "util/fd.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mq::mcp {

// Lets iostreams work on plain file descriptors. Input is refilled by one read at a time, repeated
// only when a signal interrupts it; output collects in memory until a flush calls sync, which
// writes it all. Failures leave as std::system_error.
FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (got == 0) return traits_type::eof();
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
    return traits_type::to_int_type(*gptr());
  }
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) m_pending += traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize size) {
  m_pending.append(data, static_cast<std::size_t>(size));
  return size;
}

int FdOutputBuffer::sync() {
  // Taken out before the write, so a later flush after a failed one does not send the same bytes
  // again.
  const std::string pending = std::move(m_pending);
  m_pending.clear();
  if (auto wrote = util::write_all(m_fd, pending.data(), pending.size()); !wrote) {
    throw std::system_error(wrote.error().os_error, std::generic_category(), "write");
  }
  return 0;
}

}  // namespace mq::mcp
