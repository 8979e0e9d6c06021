#include "loader/run/section_preview.h"

#include <optional>
#include <sstream>
#include <utility>

#include "loader/frame/operator_prompts.h"

namespace velk {
namespace {

// Reads pass through to the files; anything that would write is refused, so that a preview
// can never change a file, whatever a section tries.
class ReadOnlyFiles : public FileSystem {
 public:
  explicit ReadOnlyFiles(FileSystem& files) : files_(files) {}

  Status Stat(const std::filesystem::path& path, FileInfo* info) override {
    return files_.Stat(path, info);
  }
  Status ReadFile(const std::filesystem::path& path, std::string* bytes,
                  size_t max_bytes) override {
    return files_.ReadFile(path, bytes, max_bytes);
  }
  Status OpenRead(const std::filesystem::path& path, std::unique_ptr<ReadStream>* stream) override {
    return files_.OpenRead(path, stream);
  }
  Status ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>* names,
                    size_t max_entries) override {
    return files_.ListFolder(folder, names, max_entries);
  }
  Status OpenWrite(const std::filesystem::path&, std::unique_ptr<WriteStream>*) override {
    return Refused("open");
  }
  Status OpenAppend(const std::filesystem::path&, std::unique_ptr<WriteStream>*) override {
    return Refused("open");
  }
  Status OpenReplace(const std::filesystem::path&, std::unique_ptr<WriteStream>*) override {
    return Refused("open");
  }
  Status OpenTemporary(const std::filesystem::path&, std::unique_ptr<WriteStream>*,
                       std::filesystem::path*) override {
    return Refused("open");
  }
  Status RenameNew(const std::filesystem::path&, const std::filesystem::path&) override {
    return Refused("rename");
  }
  Status RemoveFile(const std::filesystem::path&) override { return Refused("remove"); }
  Status MakeFolder(const std::filesystem::path&) override { return Refused("create the folder"); }
  Status RemoveStaleTemporaries(const std::filesystem::path&) override { return {}; }
  std::filesystem::path CurrentFolder() override { return files_.CurrentFolder(); }

 private:
  static Status Refused(std::string_view step) {
    return Status::Error(step, std::errc::read_only_file_system);
  }

  FileSystem& files_;
};

// Boxes become lines; the failed-call question is answered No, so that the preview goes on
// with the empty value, as an operator who wants to see the rest would.
class TakenDownPrompts : public OperatorPrompts {
 public:
  explicit TakenDownPrompts(std::function<void(std::string_view)> on_box)
      : on_box_(std::move(on_box)) {}
  void ShowMessage(std::string_view text) override { on_box_(text); }
  Answer Ask(std::string_view, std::string_view text) override {
    on_box_(text);
    return Answer::kNo;
  }

 private:
  std::function<void(std::string_view)> on_box_;
};

// Calls `line` for each complete line of `text`, then empties it.
void TakeLines(std::ostringstream& stream, const std::function<void(std::string)>& line) {
  const std::string text = stream.str();
  stream.str("");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

SectionPreview PreviewSection(const PreviewSetting& setting, const SectionNames& names,
                              const Section& section) {
  SectionPreview preview;
  preview.name = names.name;
  auto problem = [&](std::string line) { preview.lines.push_back(std::move(line)); };
  // The last line the section said, by its place in the lines, and its words: a refused key
  // that ended the section goes before it.
  std::optional<std::pair<size_t, std::string>> last_said;
  auto said = [&](std::string_view message) {
    last_said.emplace(preview.lines.size(), message);
    problem(std::string(names.name) + ": " + std::string(message));
    preview.refused = true;
  };
  std::ostringstream out;
  std::ostringstream err;
  // What the section said so far goes out in its order: a line on standard output comes
  // before the line on standard error that says where.
  auto take = [&] {
    TakeLines(out, [&](std::string line) {
      const bool frame = line + "\n" == names.start_line || line + "\n" == names.executing_line ||
                         line + "\n" == names.end_line;
      if (!frame) said(line);
    });
    TakeLines(err, problem);
  };
  TakenDownPrompts prompts([&](std::string_view text) {
    take();
    said("\"" + std::string(text) + "\"");
  });
  setting.link.set_section(names.name);
  ReadOnlyFiles files(setting.files);
  RunFlags flags;
  SectionContext context{setting.link,     prompts, out,        err,  files,
                         setting.work_dir, flags,   [](int) {}, false};
  context.diagnostics = setting.link.reasons();
  section(context);
  take();
  if (last_said && context.result.refused_key && setting.locate) {
    const std::string where = setting.locate(names, *context.result.refused_key);
    if (!where.empty()) preview.lines[last_said->first] = where + ": " + last_said->second;
  }
  preview.result = std::move(context.result);
  preview.result.error_flag = flags.error_flag;
  preview.result.failed = flags.error_flag != 0;
  preview.stops_run = preview.result.failed && flags.stop_on_error;
  if (preview.result.upload.file_unread) preview.refused = true;
  return preview;
}

}  // namespace velk
