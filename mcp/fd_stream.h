// Stream buffers over the process's standard input and output descriptors: a read takes what
// one read(2) gives (so a request is handled before the next one is written), and a failed
// read or write throws std::system_error, which a stream with badbit in its exception mask
// passes on to the tool server's loop.
#pragma once

#include <array>
#include <streambuf>
#include <string>

namespace mq::mcp {

class FdInputBuffer final : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd) : m_fd(fd) {}

 protected:
  int_type underflow() override;

 private:
  int m_fd;
  std::array<char, 64 * 1024> m_buffer{};
};

class FdOutputBuffer final : public std::streambuf {
 public:
  explicit FdOutputBuffer(int fd) : m_fd(fd) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  int m_fd;
  std::string m_pending;
};

}  // namespace mq::mcp
