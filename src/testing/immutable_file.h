// The immutable flag of Linux file systems, for drills of files that cannot be saved even by the
// superuser.
#ifndef VELKCONS_TESTING_IMMUTABLE_FILE_H_
#define VELKCONS_TESTING_IMMUTABLE_FILE_H_

#include <string>

namespace velk {

// Sets or clears the immutable flag of a file or folder: then not even the superuser can create,
// replace, write or remove anything in it. False where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on);

}  // namespace velk

#endif  // VELKCONS_TESTING_IMMUTABLE_FILE_H_
