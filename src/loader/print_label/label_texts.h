// The label's free texts and shop-name lines, moved between the label data file and the scale
// after the label layout, in the direction of the PrintLabel section's operation.
//
// The label data file (LabelDataFile in [LabelFormat], default Label.dat) must exist in both
// directions. [TextData] holds Text0..Text19 and Font0..Font19 for text records 1 to 20, and
// DoIt, which switches the upload of texts on; [ShopName] holds Name1..Name3, Font1..Font3,
// ShopLabel, and DoIt, which switches the shop-name transfer on in both directions. The
// shop-name record number is ShopNameNumber in [ShopName] of the label format file (default 1).
#ifndef VELKCONS_LOADER_PRINT_LABEL_LABEL_TEXTS_H_
#define VELKCONS_LOADER_PRINT_LABEL_LABEL_TEXTS_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "loader/frame/read_back.h"
#include "loader/frame/section_context.h"
#include "platform/profile_editor.h"

namespace velk {

// The label data file's path: LabelDataFile of the configuration, under the working directory.
std::filesystem::path LabelDataPath(SectionContext& context,
                                    const std::filesystem::path& config_path);

// File to scale. Each WriteText and WriteShopName puts its result into `scale_result`, so the
// last record written decides it. `sent` gets the records written, for reading them back.
void WriteLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                     const std::filesystem::path& label_file, int32_t* scale_result,
                     SentLabel* sent);

// Scale to file: all 20 texts with their fonts, then, when switched on, the shop-name lines,
// into `data` (the editor of `data_file`); the caller saves it. True when the shop-name lines
// were read. Stops at once, asking the link nothing more, when the operator ends the program at
// a failed getter (context.flags.operator_ended); the caller then saves nothing.
bool ReadLabelTexts(SectionContext& context, const std::filesystem::path& data_file,
                    const std::filesystem::path& label_file, ProfileEditor& data);

}  // namespace velk

#endif  // VELKCONS_LOADER_PRINT_LABEL_LABEL_TEXTS_H_
