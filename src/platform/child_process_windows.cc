// Child processes on Windows: CreateProcessW with a command line quoted for the Microsoft C
// runtime, wide paths and a wide environment. Each child gets a process group of its own, so
// that the console's Ctrl+C reaches only this process and a break can be sent to the child
// alone, and a job object, so that ending it ends whatever it started, and so that a child
// outlives neither its ChildProcess nor this process. The jobs report to one completion port,
// which WaitForChildren waits on.
#include "platform/child_process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/wide_text.h"

namespace velk {

namespace {

using Clock = std::chrono::steady_clock;

// The status of a child ended by Kill, as TerminateProcess is usually given.
constexpr UINT kKilledStatus = 1;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::string LastError() { return WindowsErrorText(GetLastError()); }

}  // namespace

struct ChildProcess::Handles {
  Handle process;
  Handle job;  // empty when the system would not take the child into a job
  DWORD pid = 0;
  // Read handles of the scratch files that hold a captured standard output and error.
  Handle out;
  Handle err;
};

namespace {

// The port that every child's job reports to; null when it cannot be made.
HANDLE JobPort() {
  static const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  return port;
}

// A scratch file in the temporary folder, removed when its last handle closes: `*write` for the
// child, `*read` (when asked for) a handle of its own for this process, whose file position the
// child's writes do not move.
Status OpenScratch(Handle* write, Handle* read) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"vlk", 0, name) == 0) {
    return Status::Error("cannot make a scratch file: " + LastError());
  }
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  *write = Handle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, kShare, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr));
  if (!*write) {
    const Status failed = Status::Error("cannot make a scratch file: " + LastError());
    DeleteFileW(name);
    return failed;
  }
  if (read != nullptr) {
    *read = Handle(CreateFileW(name, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!*read) return Status::Error("cannot keep the child's output: " + LastError());
  }
  return Status();
}

Status OpenNul(DWORD access, Handle* nul) {
  *nul = Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  if (!*nul) return Status::Error("cannot open NUL: " + LastError());
  return Status();
}

// Opens `path` for a child's output into *file: created or emptied, and only a file on a disk
// that is no reparse point (a symbolic link or a junction is opened as itself, not followed, and
// refused), checked before anything is truncated. A device (NUL, CON, COM1) is refused too; its
// open does not wait.
Status OpenOutputFile(const std::string& path, Handle* file) {
  Handle opened(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
  if (!opened) return Status::Error("cannot write " + path + ": " + LastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(opened.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(opened.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Status::Invalid("cannot write " + path + ": not a regular file");
  }
  if (!SetEndOfFile(opened.get()))
    return Status::Error("cannot write " + path + ": " + LastError());
  *file = std::move(opened);
  return Status();
}

// Where a standard output or error goes, into *handle; `*captured` gets this process's read
// handle.
Status OpenOutput(const ChildOutput& output, Handle* captured, Handle* handle) {
  switch (output.kind) {
    case ChildOutput::Kind::kFile:
      return OpenOutputFile(output.path, handle);
    case ChildOutput::Kind::kDiscard:
      return OpenNul(GENERIC_WRITE, handle);
    case ChildOutput::Kind::kCapture:
      break;
  }
  return OpenScratch(handle, captured);
}

// Standard input, into *handle: NUL, or a scratch file that holds `bytes`.
Status OpenInput(const std::string& bytes, Handle* handle) {
  if (bytes.empty()) return OpenNul(GENERIC_READ, handle);
  Handle file;
  if (Status made = OpenScratch(&file, nullptr); !made.ok()) return made;
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD wrote = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
      return Status::Error("cannot write the child's input: " + LastError());
    }
    done += wrote;
  }
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  *handle = std::move(file);
  return Status();
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// This process's environment with `extra` set on top, as the sorted block of NAME=VALUE texts
// that CreateProcessW takes. Names are compared without case, as Windows does.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::wstring, std::wstring> entries;  // by the upper-case name
  if (LPWCH strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
      // Past the first character: the hidden variables of the drives begin with '='.
      const size_t equals = text.find(L'=', 1);
      if (equals != std::wstring::npos) entries[Upper(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : extra) {
    const std::wstring wide_name = WideFromUtf8(name);
    entries[Upper(wide_name)] = wide_name + L"=" + WideFromUtf8(value);
  }
  std::wstring block;
  for (const auto& [key, entry] : entries) block += entry + L'\0';
  block += L'\0';
  return block;
}

std::string ReadCaptured(HANDLE file) {
  LARGE_INTEGER size{};
  if (file == nullptr || !GetFileSizeEx(file, &size) ||
      !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    return {};
  }
  std::string bytes(std::min(static_cast<size_t>(size.QuadPart), kMaxCapturedBytes), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

double Seconds(LARGE_INTEGER hundreds_of_ns) {
  return static_cast<double>(hundreds_of_ns.QuadPart) / 1e7;
}

double Seconds(FILETIME time) {
  LARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = static_cast<LONG>(time.dwHighDateTime);
  return Seconds(value);
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Below INFINITE, which would never end.
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// Making handles inheritable and starting the child that takes them is one step: a child that
// another thread starts meanwhile must not inherit them as well.
std::mutex start_mutex;

}  // namespace

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Status ChildProcess::Start(const ChildSpec& spec, std::unique_ptr<ChildProcess>* child) {
  child->reset();
  auto handles = std::make_unique<Handles>();
  Handle in;
  Handle out;
  Handle err;
  Status status = OpenInput(spec.input, &in);
  if (status.ok()) status = OpenOutput(spec.out, &handles->out, &out);
  if (status.ok()) status = OpenOutput(spec.err, &handles->err, &err);
  if (!status.ok()) return status;
  const std::wstring work_dir = WideFromUtf8(spec.work_dir);
  if (!spec.work_dir.empty()) {
    const DWORD attributes = GetFileAttributesW(work_dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Status::Error("cannot enter " + spec.work_dir + ": " +
                           (attributes == INVALID_FILE_ATTRIBUTES
                                ? LastError()
                                : WindowsErrorText(ERROR_DIRECTORY)));
    }
  }

  handles->job = Handle(CreateJobObjectW(nullptr, nullptr));
  if (handles->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(handles->job.get(), JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
    if (HANDLE port = JobPort()) {
      JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{handles->job.get(), port};
      SetInformationJobObject(handles->job.get(), JobObjectAssociateCompletionPortInformation,
                              &association, sizeof association);
    }
  }

  // Exactly these three handles are inherited.
  HANDLE inherited[3] = {in.get(), out.get(), err.get()};
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_bytes(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
      !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return Status::Error("cannot set up the child: " + LastError());
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.get();
  startup.StartupInfo.hStdOutput = out.get();
  startup.StartupInfo.hStdError = err.get();
  startup.lpAttributeList = list;

  const std::wstring program = WideFromUtf8(spec.program);
  std::wstring command_line = WideFromUtf8(WindowsCommandLine(spec.program, spec.args));
  std::wstring environment = EnvironmentBlock(spec.env);
  // Suspended until it is in its job, so that nothing it starts escapes the job.
  constexpr DWORD kFlags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                           CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION info{};
  BOOL started;
  DWORD start_error;
  {
    std::lock_guard lock(start_mutex);
    for (HANDLE handle : inherited) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 1);
    started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, kFlags,
                             environment.data(), spec.work_dir.empty() ? nullptr : work_dir.c_str(),
                             &startup.StartupInfo, &info);
    start_error = GetLastError();
    for (HANDLE handle : inherited) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }
  DeleteProcThreadAttributeList(list);
  if (!started)
    return Status::Error("cannot start " + spec.program + ": " + WindowsErrorText(start_error));
  handles->process = Handle(info.hProcess);
  handles->pid = info.dwProcessId;
  // A system that will not nest jobs (this process may be in one already) leaves the child in
  // this process's job: Kill then ends the child alone.
  if (handles->job && !AssignProcessToJobObject(handles->job.get(), info.hProcess)) {
    handles->job.Reset();
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  child->reset(new ChildProcess(std::move(handles)));
  return Status();
}

ChildProcess::~ChildProcess() {
  // Closing the job ends what still runs in it; a child without a job is ended here.
  if (!exit_ && !handles_->job) Kill();
}

std::optional<ChildExit> ChildProcess::Poll() {
  if (exit_) return exit_;
  if (WaitForSingleObject(handles_->process.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(handles_->process.get(), &code);
  ChildExit exit{false, static_cast<int>(code)};
  // The job's figures take in what the child started; a system that keeps none for jobs still
  // has the child's own.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (handles_->job) {
    QueryInformationJobObject(handles_->job.get(), JobObjectBasicAccountingInformation, &accounting,
                              sizeof accounting, nullptr);
    QueryInformationJobObject(handles_->job.get(), JobObjectExtendedLimitInformation, &limits,
                              sizeof limits, nullptr);
  }
  exit.cpu_seconds = Seconds(accounting.TotalUserTime) + Seconds(accounting.TotalKernelTime);
  FILETIME created, ended, kernel, user;
  if (exit.cpu_seconds == 0 &&
      GetProcessTimes(handles_->process.get(), &created, &ended, &kernel, &user)) {
    exit.cpu_seconds = Seconds(user) + Seconds(kernel);
  }
  size_t peak = limits.PeakProcessMemoryUsed;
  PROCESS_MEMORY_COUNTERS counters{};
  if (peak == 0 && K32GetProcessMemoryInfo(handles_->process.get(), &counters, sizeof counters)) {
    peak = std::max(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
  }
  exit.peak_memory_kib = static_cast<long>(peak / 1024);
  exit_ = exit;
  return exit_;
}

std::optional<ChildExit> ChildProcess::Wait(Clock::time_point deadline) {
  if (!exit_) WaitForSingleObject(handles_->process.get(), MillisecondsUntil(deadline));
  return Poll();
}

void ChildProcess::Terminate() {
  if (exit_) return;
  // The break reaches the child's process group through the console they share; without a
  // console there is no asking, and the child is ended.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, handles_->pid)) Kill();
}

void ChildProcess::Interrupt() { Terminate(); }

void ChildProcess::Kill() {
  if (exit_) return;
  if (!handles_->job || !TerminateJobObject(handles_->job.get(), kKilledStatus)) {
    TerminateProcess(handles_->process.get(), kKilledStatus);
  }
}

void ChildProcess::EndGroup() {
  if (handles_->job) {
    TerminateJobObject(handles_->job.get(), kKilledStatus);
  } else {
    Kill();
  }
}

std::string ChildProcess::Output() const { return ReadCaptured(handles_->out.get()); }

std::string ChildProcess::Errors() const { return ReadCaptured(handles_->err.get()); }

int ChildProcess::id() const { return static_cast<int>(handles_->pid); }

void WaitForChildren(Clock::time_point deadline) {
  const HANDLE port = JobPort();
  if (port == nullptr) {
    Sleep(MillisecondsUntil(deadline));
    return;
  }
  // Each message of a job (a process started or ended) may be the end that the caller waits
  // for; the first ends the wait, and those queued behind it are taken along.
  DWORD message;
  ULONG_PTR key;
  LPOVERLAPPED data;
  DWORD wait = MillisecondsUntil(deadline);
  while (GetQueuedCompletionStatus(port, &message, &key, &data, wait)) wait = 0;
}

bool IsProgramFile(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  const size_t dot = wide.rfind(L'.');
  const std::wstring extension = dot == std::wstring::npos ? L"" : Upper(wide.substr(dot));
  return extension == L".EXE" || extension == L".COM";
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

}  // namespace velk
