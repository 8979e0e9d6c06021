/*
 * Calls WSAStartup from the initialiser of a static, which C++ runs once even with several
 * threads, so a failure is remembered, not retried.
 */
#include "platform/winsock_start.h"

#include <winsock2.h>

#include "platform/wide_text.h"

namespace velk {

bool StartWinsock(std::string* error) {
  static const int failure = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (failure != 0) {
    *error = "WSAStartup: " + WindowsErrorText(static_cast<unsigned long>(failure));
    return false;
  }
  return true;
}

}  // namespace velk
