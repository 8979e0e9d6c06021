#include "platform/shared_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velk {
namespace {

std::string LoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// True when `offset` + `length` lies within `size`, without overflow.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// The loader maps every loadable segment of the file and touches it: a segment that reaches past
// the end of the file kills the program with SIGBUS. A file of another ELF class is left to the
// loader, which refuses it by its header alone.
Status CheckElf(int fd, uint64_t size) {
  ElfW(Ehdr) header{};
  if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return Status::Invalid("it is no shared library (no ELF header)");
  }
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) return Status();
  const uint64_t table = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || !Within(header.e_phoff, table, size)) {
    return Status::Invalid("it is cut short or damaged (its program headers lie outside its " +
                           std::to_string(size) + " bytes)");
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!segments.empty() && !ReadAt(fd, segments.data(), table, header.e_phoff)) {
    return Status::Invalid("its program headers cannot be read");
  }
  for (const ElfW(Phdr) & segment : segments) {
    if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
        !Within(segment.p_offset, segment.p_filesz, size)) {
      return Status::Invalid("it is cut short or damaged (a segment ends at byte " +
                             std::to_string(segment.p_offset + segment.p_filesz) + " of " +
                             std::to_string(size) + ")");
    }
  }
  return Status();
}

Status CheckLibraryFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Status::Error(std::strerror(errno));
  struct stat info {};
  Status status;
  if (::fstat(fd, &info) != 0) {
    status = Status::Error(std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    status = Status::Invalid("it is not a regular file");
  } else if (static_cast<uint64_t>(info.st_size) > kMaxLibraryBytes) {
    status =
        Status::Invalid("it is larger than " + std::to_string(kMaxLibraryBytes >> 20) + " MiB");
  } else {
    status = CheckElf(fd, static_cast<uint64_t>(info.st_size));
  }
  ::close(fd);
  return status;
}

}  // namespace

Status SharedLibrary::Open(const std::filesystem::path& path) {
  Close();
  // A name without a slash would be looked up in the loader's search path.
  if (!path.is_absolute()) return Status::Invalid("not an absolute path");
  if (Status checked = CheckLibraryFile(path); !checked.ok()) return checked;
  // RTLD_LOCAL: the library's own symbols stay its own, and do not stand in for the program's.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) return Status::Error(LoaderError());
  return Status();
}

Status SharedLibrary::Find(const char* symbol, void** address) const {
  dlerror();
  *address = dlsym(handle_, symbol);
  if (*address == nullptr) return Status::Error(LoaderError());
  return Status();
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace velk
