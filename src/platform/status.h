// The outcome of an operation inside the programs: success, or what failed and why. It is the one
// status of every layer below the scale link's interface (files, sockets, frames, the simulator's
// store, the fleet's files, the profile editor); HRESULT and the scale's result stay where
// ITVelkSM crosses. A failure is either a step the system refused with its error code ("sync",
// EIO) or a failure told in words; its kind says what a caller may act on.
#ifndef VELKCONS_PLATFORM_STATUS_H_
#define VELKCONS_PLATFORM_STATUS_H_

#include <string>
#include <string_view>
#include <system_error>

namespace velk {

class Status {
 public:
  enum class Kind {
    kOk,
    kError,    // anything else: the code or the words say what
    kTimeout,  // a deadline passed first
    kClosed,   // the peer ended the connection
    kInvalid,  // input out of its bounds or not in its form (a file, a frame, an argument)
  };

  Status() = default;
  // A step the system refused, with the system's reason.
  static Status Error(std::string_view step, std::error_code code);
  static Status Error(std::string_view step, std::errc code) {
    return Error(step, std::make_error_code(code));
  }
  // A failure told in words: `why` is the whole reason ("line 3: no such PLU").
  static Status Error(std::string_view why) { return Words(Kind::kError, why); }
  static Status Timeout(std::string_view why) { return Words(Kind::kTimeout, why); }
  static Status Closed(std::string_view why) { return Words(Kind::kClosed, why); }
  static Status Invalid(std::string_view why) { return Words(Kind::kInvalid, why); }
  // A failure told in words that also has a code a caller can tell it by: ("the scale is busy",
  // device_or_resource_busy). The message is the words.
  static Status Coded(std::errc code, std::string_view why);

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  bool timed_out() const { return kind_ == Kind::kTimeout; }
  bool closed() const { return kind_ == Kind::kClosed; }
  bool invalid() const { return kind_ == Kind::kInvalid; }
  // Nothing is at the path (or a folder on the way to it is missing).
  bool missing() const;
  // The system's code, or the one a Coded failure was given; empty for other failures in words.
  std::error_code code() const { return code_; }
  const std::string& step() const { return step_; }
  // The words given, or else the system's reason ("Invalid argument"); empty when ok.
  std::string Reason() const;
  // The step and the reason ("sync: Invalid argument"), or the words; empty when ok.
  std::string Message() const;
  // The same failure with `context` before its message ("plureport.txt: sync: ..."); ok stays ok.
  Status Within(std::string_view context) const;

 private:
  static Status Words(Kind kind, std::string_view why);

  Kind kind_ = Kind::kOk;
  std::string step_;
  std::error_code code_;
  std::string words_;
};

}  // namespace velk

#endif  // VELKCONS_PLATFORM_STATUS_H_
