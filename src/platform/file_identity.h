// What a file or folder is to the file system, whatever name reaches it: two paths that lead to
// one file (through a symbolic link, a linked folder on the way, "..", an absolute and a relative
// form) have one identity, so that two programs that must not share a file can be kept apart.
// POSIX systems give the device and the inode, Windows the volume's serial number and the file
// index; each file system twin (file_system_posix.cc, file_system_windows.cc) asks its own.
#ifndef VELKCONS_PLATFORM_FILE_IDENTITY_H_
#define VELKCONS_PLATFORM_FILE_IDENTITY_H_

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_system.h"

namespace velk {

// The identity of what is at `path`, symbolic links followed. `missing()` when nothing is there.
// On Windows a device (CON, NUL, which every folder seems to hold) is no regular file, refused.
Status IdentifyFile(const std::filesystem::path& path, FileIdentity* identity);

// The final name of `path` as the system compares names in one folder: byte for byte on POSIX,
// without regard to case on Windows.
std::string FolderEntryKey(const std::filesystem::path& path);

// Where a write to a path lands, to tell whether two paths name one file: the file itself when it
// exists, else the name it would get in its folder. A path whose folder cannot be looked at (no
// write could land there either) is known by its text alone.
struct FileTarget {
  FileIdentity identity;  // of the file, or of its folder; none for a path known by its text
  std::string name;       // empty: the existing file itself
  friend auto operator<=>(const FileTarget&, const FileTarget&) = default;
};

FileTarget TargetOf(FileSystem& files, const std::filesystem::path& path);
// The same on the system's file system.
FileTarget TargetOf(const std::filesystem::path& path);

}  // namespace velk

#endif  // VELKCONS_PLATFORM_FILE_IDENTITY_H_
