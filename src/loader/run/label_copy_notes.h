// What a Write of the label files leaves out, and why: the label data file sends its texts only
// with [TextData] DoIt=Yes and its shop name only with [ShopName] DoIt=Yes, and a Read writes
// the texts without setting either. --check and --diff say so, so that a copy of a label from
// one scale to the next does not lose its texts unseen.
#ifndef VELKCONS_LOADER_RUN_LABEL_COPY_NOTES_H_
#define VELKCONS_LOADER_RUN_LABEL_COPY_NOTES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velk {

// For a Write: one line each for texts or shop-name lines that the label data file `data_file`
// (`shown` in messages) holds but would not send.
std::vector<std::string> HeldButUnsent(FileSystem& files, const std::filesystem::path& data_file,
                                       const std::string& shown);

// Why nothing of a part goes: " ([TextData] DoIt is not Yes in Label.dat)" for the texts, or
// empty when the switch is on.
std::string TextsOffReason(FileSystem& files, const std::filesystem::path& data_file,
                           const std::string& shown);
std::string ShopNameOffReason(FileSystem& files, const std::filesystem::path& data_file,
                              const std::string& shown);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_LABEL_COPY_NOTES_H_
