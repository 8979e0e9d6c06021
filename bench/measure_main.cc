// velk_measure RESULT TIMEOUT DIR OUT ERR PROGRAM [ARGS...]: runs PROGRAM in DIR and writes its
// exit status, wall and CPU seconds and peak RSS to RESULT (child_process.h tells why the
// benchmark measures through this small process).
#include "bench/child_process.h"

int main(int argc, char** argv) { return velk::bench::MeasureMain(argc, argv); }
