/*
 * Asks a link for its connection figures through an optional interface and puts them into one line
 * of text.
 */
#include "scalelink/link_figures.h"

#include <cstdio>

namespace velk {

std::optional<LinkFigures> AskLinkFigures(ITVelkSM& link) {
  void* object = nullptr;
  // A link without the interface and a failed call look the same to the caller: both give nullopt.
  if (link.QueryInterface(IID_ITVelkSMLinkFigures, &object) != kSOk || object == nullptr) {
    return std::nullopt;
  }
  LinkFigures figures;
  if (static_cast<ITVelkSMLinkFigures*>(object)->GetLinkFigures(&figures) != kSOk) {
    return std::nullopt;
  }
  return figures;
}

std::string LinkFiguresText(const LinkFigures& figures) {
  char round_trip[32];
  // Three decimals, so 20.1 shows as "20.100"; snprintf cuts off what would not fit the buffer.
  std::snprintf(round_trip, sizeof round_trip, "%.3f", figures.round_trip_ms);
  return "window " + std::to_string(figures.window) +
         (figures.fixed
              ? std::string(" (fixed)")
              : " (bound by " + std::to_string(figures.byte_bound) + " bytes in flight)") +
         ", " + std::to_string(figures.most_in_flight) + " in flight at most, round trip " +
         round_trip + " ms";
}

}  // namespace velk
