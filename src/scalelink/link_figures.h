// What the link saw of its connection: the window it settled on and the round trip, so that a
// user can tell why a run was fast or slow. A link offers it through
// QueryInterface(IID_ITVelkSMLinkFigures); the run summary and the trace show it.
#ifndef VELKCONS_SCALELINK_LINK_FIGURES_H_
#define VELKCONS_SCALELINK_LINK_FIGURES_H_

#include <cstdint>
#include <optional>
#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {

struct LinkFigures {
  // The window at the time of asking; fixed when VELKSM_WINDOW gave a number.
  int32_t window = 0;
  bool fixed = false;
  // Unfixed, the bytes in flight that bound the window (the socket's buffers).
  int64_t byte_bound = 0;
  // The most operations that were in flight at once.
  int64_t most_in_flight = 0;
  // The shortest round trip seen, the handshake's included, in milliseconds.
  double round_trip_ms = 0;

  friend bool operator==(const LinkFigures&, const LinkFigures&) = default;
};

constexpr GUID IID_ITVelkSMLinkFigures = {
    0x5e1c0a18, 0x7d2b, 0x4c3e, {0x9a, 0x41, 0x0b, 0x6f, 0x52, 0x11, 0xc0, 0x09}};

class ITVelkSMLinkFigures {
 public:
  // The figures of the last connection (also once it is closed).
  virtual HRESULT GetLinkFigures(LinkFigures* figures) = 0;

 protected:
  ~ITVelkSMLinkFigures() = default;
};

// The figures of `link`, when it offers them.
std::optional<LinkFigures> AskLinkFigures(ITVelkSM& link);

// "window 4096 (bound by 4194304 bytes in flight), 812 in flight at most, round trip 20.1 ms",
// or "window 64 (fixed), ...".
std::string LinkFiguresText(const LinkFigures& figures);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_LINK_FIGURES_H_
