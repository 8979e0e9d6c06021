// velkscale: the scale simulator.
#include <iostream>

#include "sim/velkscale_cli.h"

int main(int argc, char** argv) {
  return velk::sim::VelkscaleMain(argc, argv, std::cout, std::cerr);
}
