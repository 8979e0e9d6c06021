// How the trace of a scale link writes the values that cross the interface. The format is read
// by support staff and compared by tests, so it stays stable (docs/protocol.md describes it).
#ifndef VELKCONS_SCALELINK_TRACE_FORMAT_H_
#define VELKCONS_SCALELINK_TRACE_FORMAT_H_

#include <cstdint>
#include <string>

#include "scalelink/velksm_tlb.h"

namespace velk {

// UTF-8 in double quotes, escaped as a JSON string: "Br\"ead".
std::string TraceText(const std::u16string& text);
// true for -1, false for 0; any other value in decimal, so that nothing is hidden.
std::string TraceBool(TOLEBOOL value);
std::string TraceInt(int32_t value);
// The 788 integers in brackets after their count, runs of equal values as value*count:
// [788:1,2,0*786].
std::string TraceLayout(const LabelLayout& layout);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_TRACE_FORMAT_H_
