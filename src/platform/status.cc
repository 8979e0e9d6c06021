#include "platform/status.h"

namespace velk {

Status Status::Error(std::string_view step, std::error_code code) {
  Status status;
  status.kind_ = code ? Kind::kError : Kind::kOk;
  status.step_ = step;
  status.code_ = code;
  return status;
}

Status Status::Words(Kind kind, std::string_view why) {
  Status status;
  status.kind_ = kind;
  status.words_ = why;
  return status;
}

Status Status::Coded(std::errc code, std::string_view why) {
  Status status = Words(Kind::kError, why);
  status.code_ = std::make_error_code(code);
  return status;
}

bool Status::missing() const {
  return code_ == std::errc::no_such_file_or_directory || code_ == std::errc::not_a_directory;
}

std::string Status::Reason() const {
  if (ok()) return std::string();
  return words_.empty() && code_ ? code_.message() : words_;
}

std::string Status::Message() const {
  if (ok()) return std::string();
  return step_.empty() ? Reason() : step_ + ": " + Reason();
}

Status Status::Within(std::string_view context) const {
  if (ok() || context.empty()) return *this;
  Status status = *this;
  status.step_ = step_.empty() ? std::string(context) : std::string(context) + ": " + step_;
  return status;
}

}  // namespace velk
