// The whole memory of the simulated scale as one JSON document: the form of `velkscale dump`
// and `velkscale load`. Arrays are sorted by number; docs/protocol.md shows an example.
#ifndef VELKCONS_SIM_MEMORY_JSON_H_
#define VELKCONS_SIM_MEMORY_JSON_H_

#include "platform/status.h"
#include "sim/memory.h"
#include "sim/record_json.h"

namespace velk::sim {

Json MemoryToJson(const Memory& memory);

// Missing arrays are empty; a record number outside its table, or a value of the wrong kind,
// is Invalid with the place named ("texts[2].number: ..."), and `memory` is left as it was.
Status MemoryFromJson(const Json& json, Memory* memory);

}  // namespace velk::sim

#endif  // VELKCONS_SIM_MEMORY_JSON_H_
