/*
 * Holds the reason in a thread_local string, so threads never see each other's; a second set
 * replaces the first.
 */
#include "scalelink/link_error_info.h"

#include <utility>

namespace velk {
namespace {

thread_local std::string link_error_info;

}  // namespace

void SetLinkErrorInfo(std::string why) { link_error_info = std::move(why); }

std::string TakeLinkErrorInfo() { return std::exchange(link_error_info, std::string()); }

}  // namespace velk
