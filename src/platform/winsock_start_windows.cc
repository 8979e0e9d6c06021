#include "platform/winsock_start.h"

#include <winsock2.h>

#include "platform/wide_text.h"

namespace velk {

Status StartWinsock() {
  static const int failure = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (failure != 0) {
    return Status::Error("WSAStartup: " + WindowsErrorText(static_cast<unsigned long>(failure)));
  }
  return Status();
}

}  // namespace velk
