#include "loader/section_frame.h"

#include "platform/paths.h"
#include "platform/profile_file.h"

namespace velk {

std::string ConfigPath(const SectionContext& context) {
  return JoinWorkPath(context.work_dir, "VelkCons.ini");
}

bool BeginSection(SectionContext& context, const SectionNames& names) {
  context.out << names.start_line << std::flush;
  context.flags.error_flag = 0;
  context.result.name = names.name;
  std::string config = ConfigPath(context);
  if (ReadProfileString(config, names.config_section, names.switch_key, "No") != "Yes") {
    return false;
  }
  context.result.ran = true;
  context.out << names.executing_line << std::flush;
  context.flags.stop_on_error =
      ReadProfileString(config, names.config_section, "Errors", "Continue") == "Stop";
  return true;
}

}  // namespace velk
