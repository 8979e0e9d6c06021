// The trace sink behind VELKSM_TRACE: appends each line to a file.
#ifndef VELKCONS_SCALELINK_TRACE_FILE_SINK_H_
#define VELKCONS_SCALELINK_TRACE_FILE_SINK_H_

#include <filesystem>
#include "platform/file_system.h"
#include "platform/status.h"
#include "scalelink/tracing_link.h"

namespace velk {

// Opens `path` for appending (creating it when missing). Each line goes out at once with its
// line end, so that the trace shows everything up to a crash. A failure names the file
// ("cannot open trace file PATH: Permission denied").
Status OpenTraceFile(FileSystem& files, const std::filesystem::path& path, TraceSink* sink);

}  // namespace velk

#endif  // VELKCONS_SCALELINK_TRACE_FILE_SINK_H_
