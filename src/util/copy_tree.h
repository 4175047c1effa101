// Copying a folder with everything in it, for records that are kept outside the place they grew in.
// What a record holds is written by others (agents, runners), so a copy never follows a link,
// never opens a named pipe or device, and keeps the holes of sparse files.
#pragma once

#include "util/fs_error.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace mq::util::fs {

// Why an entry was left out of a copy. `unreadable`: the user may not read it (a file without read
// permission, a folder without read or search permission). `another_name`: a further name of a
// file the copy already holds, which the file system would not give the copy a second time.
enum class LeftOutKind {
  named_pipe,
  socket,
  character_device,
  block_device,
  nested_too_deep,
  unreadable,
  another_name,
  unknown
};

struct LeftOut {
  std::filesystem::path path;  // the source entry
  LeftOutKind kind = LeftOutKind::unknown;
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// Whether leaving such an entry out leaves out content a removal of the source would lose: what
// the user may not read and folders nested too deep. Pipes, sockets and devices hold none; a
// further name of a file names content the copy holds.
[[nodiscard]] bool loses_content(LeftOutKind kind);

// "a named pipe", "a socket", ...: how the kind reads in a sentence.
[[nodiscard]] std::string describe(LeftOutKind kind);
// "<path> (a named pipe), <path> (a socket)".
[[nodiscard]] std::string describe(const std::vector<LeftOut>& left_out);

// Folders nested deeper than this below the copied one are left out: each level holds two
// descriptors open while it is copied.
inline constexpr int copy_depth_limit = 64;

// Copies the content of the folder `from` into `to`, creating `to` and its missing parents (mode
// 0777 less the umask); entries in the order the file system lists them. A symbolic link is
// recreated as a link, never followed (nor is `from` itself: a link there fails with ENOTDIR or
// ELOOP); a regular file keeps its permission bits and its holes, and a file with several names
// in `from` is copied once and given the same names in `to`; named pipes, sockets, devices, what
// the user may not read and folders nested deeper than copy_depth_limit are left out and returned.
// A file or folder of this user that lacks the owner's read (and, for a folder, search)
// permission is given it while it is copied and its mode given back after, so only entries of
// other users (or ones whose mode cannot be changed) count as not readable. An entry of the same
// name already in `to` fails the copy (EEXIST). The first failure stops the copy and is returned
// naming the entry; what was copied before stays. Any thread may call.
[[nodiscard]] std::expected<std::vector<LeftOut>, IoError> copy_tree(const std::filesystem::path& from,
                                                                      const std::filesystem::path& to);

struct KeptCopy {
  // Where the copy lies; empty when `from` itself was left out (then it is the only entry of
  // left_out), or when content was left out (see loses_content): no copy is kept then, and
  // left_out says what it would have missed.
  std::filesystem::path path;
  std::vector<LeftOut> left_out;
  // The copy was there before this call (see keep_copy_once): nothing was written.
  bool earlier = false;
};

// Copies `from` (a folder with everything in it, a file, or a link kept as a link) into `folder`
// (created with its missing parents) as `name`, or "name-2", "name-3"... when that is taken. The
// copy is written under a hidden temporary name and takes its final name in one exclusive rename
// only once complete, so two copies never share a name and a name never holds a partial copy;
// a copy that would miss content is removed instead of named (the path is empty then).
// While it runs it holds a shared lock on `folder`. Failure: the first error, naming the entry;
// the temporary is removed. Any thread may call; any number of copies into one folder may run at
// once, in this and other processes.
[[nodiscard]] std::expected<KeptCopy, IoError> keep_copy(const std::filesystem::path& from,
                                                         const std::filesystem::path& folder,
                                                         const std::string& name);

// Removes `path` with everything in it, never following a link, like std::filesystem::remove_all;
// but a folder of it that the user owns and may not list or empty (no read, write or search
// permission) is opened up to its owner first, so that what a copy had to leave out as unreadable
// still goes. A missing `path` is no failure. Failure: the first error, naming the entry; what was
// removed before stays removed. Any thread may call.
[[nodiscard]] std::expected<void, IoError> remove_tree(const std::filesystem::path& path);

// Removes the temporaries that keep_copy runs cut short (a crash, a kill) left in `folder`, and
// returns them. Does nothing when a keep_copy into `folder` is running, in any process, or when
// `folder` cannot be opened. Any thread may call.
std::vector<std::filesystem::path> sweep_interrupted_copies(const std::filesystem::path& folder);

}  // namespace mq::util::fs
