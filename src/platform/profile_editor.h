// Editing a profile file (profile_file.h: the rules it reads by) in memory and saving the
// whole result at once.
#ifndef VELKCONS_PLATFORM_PROFILE_EDITOR_H_
#define VELKCONS_PLATFORM_PROFILE_EDITOR_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace velk {

// Edits one profile file: Write calls change the text in memory, Save puts the whole result on
// disk at once (the file system's atomic replacement).
//
// Write finds sections and keys as the readers do (the first section of a name, its first key).
// A replaced key's line keeps its leading blanks, its key spelling and its own line end, and
// becomes `key=value`; a new key goes after the last key line of its section, a new section at
// the end of the file. New lines end with CR LF.
class ProfileEditor {
 public:
  // Reads the file's current bytes; a missing file starts empty. A file that exists but cannot be
  // read makes every later Save fail, so that it is never overwritten.
  ProfileEditor(FileSystem& files, std::filesystem::path path);
  ~ProfileEditor();
  ProfileEditor(ProfileEditor&&) noexcept;
  ProfileEditor& operator=(ProfileEditor&&) noexcept;

  // Replaces the value of `key` in `section`, or adds the key (and the section) when missing.
  // Names and value are Windows-1251 text; each is cut at its first CR, LF or NUL.
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // Writes the content, when it was read cleanly and changed, to a temporary file beside the
  // file and syncs it: every step that a full disk or a missing permission can fail, while the
  // file itself stays as it was. Fails with a reason that names the file (the reason it could not
  // be read, for a file that exists but was not read).
  Status Prepare();

  // Prepares when that is not done yet, and puts the prepared content in place. Fails as Prepare
  // does; the old file is then left as it was.
  Status Save();

  // The bytes that Save writes (a file that began with a UTF-8 or UTF-16 byte order mark keeps
  // that encoding).
  const std::string& content() const;

 private:
  struct State;

  FileSystem* files_;
  std::filesystem::path path_;
  mutable std::string content_;  // assembled from state_ when asked for
  Status load_status_;           // failed when the file exists but could not be read
  bool changed_ = false;
  std::unique_ptr<State> state_;
  std::unique_ptr<WriteStream> pending_;  // from Prepare, until Save
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_PROFILE_EDITOR_H_
