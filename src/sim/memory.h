// What the simulated scale remembers: a scale's memory and the rules of its tables.
#ifndef VELKCONS_SIM_MEMORY_H_
#define VELKCONS_SIM_MEMORY_H_

#include "scalelink/scale_memory.h"

namespace velk::sim {

using Memory = ScaleMemory;

}  // namespace velk::sim

#endif  // VELKCONS_SIM_MEMORY_H_
