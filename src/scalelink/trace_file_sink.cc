/*
 * Opens a trace file and hands back a sink that writes and flushes each line.
 */
#include "scalelink/trace_file_sink.h"

#include <memory>

#include "platform/paths.h"

namespace velk {

Status OpenTraceFile(FileSystem& files, const std::filesystem::path& path, TraceSink* sink) {
  std::unique_ptr<WriteStream> stream;
  const Status status = files.OpenAppend(path, &stream);
  if (!status.ok()) {
    return Status::Error("cannot open trace file " + PathText(path) + ": " + status.Reason());
  }
  // Shared ownership keeps the lambda copyable; its last copy destroys the stream.
  std::shared_ptr<WriteStream> file(std::move(stream));
  *sink = [file](const std::string& line) {
    file->Append(line);
    file->Append("\n");
    file->Flush();
  };
  return Status();
}

}  // namespace velk
