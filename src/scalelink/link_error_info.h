// Why the last scale-link call of this thread failed, in words: the stand-in for a component's
// error information. The caller sees only a status; the link leaves the reason here, so that a
// console line can name it ("127.0.0.1:5327: connect: Connection refused").
#ifndef VELKCONS_SCALELINK_LINK_ERROR_INFO_H_
#define VELKCONS_SCALELINK_LINK_ERROR_INFO_H_

#include <string>

namespace velk {

void SetLinkErrorInfo(std::string why);

// The reason last set on this thread, or empty; taking it clears it.
std::string TakeLinkErrorInfo();

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LINK_ERROR_INFO_H_
