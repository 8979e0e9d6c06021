// The immutable flag of Linux file systems, for drills that need a file or folder that cannot
// be written even by the superuser, as the tests run in CI.
#ifndef VELKCONS_TESTING_E2E_IMMUTABLE_FLAG_H_
#define VELKCONS_TESTING_E2E_IMMUTABLE_FLAG_H_

#include <string>

namespace velk {

// Sets or clears the immutable flag of a file or folder: then not even the superuser can create,
// replace, write or remove anything in it. False where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on);

}  // namespace velk

#endif  // VELKCONS_TESTING_E2E_IMMUTABLE_FLAG_H_
