#include "platform/shared_library.h"

#include <dlfcn.h>

namespace velk {
namespace {

std::string LoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

bool SharedLibrary::Open(const std::string& name, std::string* error) {
  Close();
  // RTLD_LOCAL: the library's own symbols stay its own, and do not stand in for the program's.
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) *error = LoaderError();
  return handle_ != nullptr;
}

void* SharedLibrary::Find(const char* symbol, std::string* error) const {
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (address == nullptr) *error = LoaderError();
  return address;
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace velk
