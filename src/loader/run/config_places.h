// Where a section's refusal comes from, for --check and --diff: the key of VelkCons.ini or of
// the label format file whose value a section refused, with its line, so that the operator
// goes straight to the line to mend.
#ifndef VELKCONS_LOADER_RUN_CONFIG_PLACES_H_
#define VELKCONS_LOADER_RUN_CONFIG_PLACES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "loader/frame/section_result.h"
#include "platform/file_system.h"
#include "sections/section_names.h"

namespace velk {

// "VelkCons.ini line 7: [PLU_Data] Label Format "ZZ"" for the key whose value `section` refused
// (its result's refused_key), in the file that the setting table gives that section for the
// key's section; "Label.lbl: [Scale] Operation (not set)" where the key is not in the file. Empty
// for a key in none of the sections that `section` reads.
std::string RefusedKeyPlace(FileSystem& files, const std::filesystem::path& work_dir,
                            const SectionNames& section, const RefusedKey& key);

// The refusal lines, in RefusedKeyPlace's form, of every barcode type key of [PLU_Data] that
// PLUData refuses ("VelkCons.ini line 21: [PLU_Data] Barcode Type "12": Incorrect barcode
// format"): a run names only the first refusal, --check names them all.
std::vector<std::string> BarcodeTypeRefusals(FileSystem& files,
                                             const std::filesystem::path& work_dir);

// The same for every element key of [PrintFormat] in the label format file whose value cannot be
// read ("Label.lbl line 14: [PrintFormat] Price "x1,300,250,5,2": "Price -  Ошибка! ...""): a
// Write ends at the first, --check names them all.
std::vector<std::string> LayoutKeyRefusals(FileSystem& files,
                                           const std::filesystem::path& work_dir);

}  // namespace velk

#endif  // VELKCONS_LOADER_RUN_CONFIG_PLACES_H_
