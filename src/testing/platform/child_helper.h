// The program that the child-process tests start (src/platform/child_process_helper.cc), built
// beside the test program.
#ifndef VELKCONS_TESTING_PLATFORM_CHILD_HELPER_H_
#define VELKCONS_TESTING_PLATFORM_CHILD_HELPER_H_

#include <filesystem>
#include <string>

#include "platform/child_process.h"

namespace velk {

inline std::string ChildHelperPath() {
  return (std::filesystem::path(ExecutablePath()).parent_path() /
          ProgramFileName("velk_child_helper"))
      .string();
}

}  // namespace velk

#endif  // VELKCONS_TESTING_PLATFORM_CHILD_HELPER_H_
