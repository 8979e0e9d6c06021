// velkfleet: VelkCons for every scale of a fleet file.
#include <iostream>

#include "fleet/velkfleet_cli.h"

int main(int argc, char** argv) {
  return velk::fleet::VelkfleetMain(argc, argv, std::cout, std::cerr);
}
