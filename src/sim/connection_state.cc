#include "sim/connection_state.h"

namespace velk::sim {

bool ConnectionState::BeginRequest() {
  int expected = kIdle;
  return state_.compare_exchange_strong(expected, kBusy);
}

void ConnectionState::EndRequest() {
  idle_since_ = Clock::now().time_since_epoch().count();
  state_ = kIdle;
}

bool ConnectionState::TakeBack() {
  int expected = kIdle;
  return state_.compare_exchange_strong(expected, kTakenBack);
}

std::optional<ConnectionState::Clock::time_point> ConnectionState::idle_since() const {
  if (state_ != kIdle) return std::nullopt;
  return Clock::time_point(Clock::duration(idle_since_.load()));
}

}  // namespace velk::sim
