// A shared library loaded at run time with the system's loader (dlopen, LoadLibrary): how a
// program takes in code built and shipped without it, such as a scale-link plug-in.
#ifndef VELKCONS_PLATFORM_SHARED_LIBRARY_H_
#define VELKCONS_PLATFORM_SHARED_LIBRARY_H_

#include <string>

namespace velk {

class SharedLibrary {
 public:
  SharedLibrary() = default;

  // Loads the library `name` (a path, or a bare name that the loader looks up as it does for
  // programs); false with `error` set to the loader's words.
  bool Open(const std::string& name, std::string* error);
  // The address of the library's export `symbol`, or null with `error` set.
  void* Find(const char* symbol, std::string* error) const;
  // Unloads the library. Only when nothing of it is in use any more: code or objects of the
  // library that are still reached after this crash the program. Without a call, the library
  // stays loaded until the program ends.
  void Close();

  bool is_open() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_SHARED_LIBRARY_H_
