/*
 * Runs real section code over a fake file system and checks how the first line of its preview
 * begins. Each case supplies a configuration and perhaps a label file; PreviewSection runs the
 * section over an EmptyScale and calls RefusedKeyPlace for the key it refused. The cases cover
 * both kinds of file, a key that is not set and a line that is no refusal.
 */
#include "loader/run/config_places.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/run/preview_link.h"
#include "loader/run/section_preview.h"
#include "loader/run/section_table.h"
#include "testing/platform/fake_file_system.h"

namespace velk {
namespace {

// Finds the table entry by name, as the cases hold only a section's names. The last return serves
// a name that no entry has and needs a table that is not empty.
const SectionEntry& EntryOf(const SectionNames& names) {
  for (const SectionEntry& entry : SectionTable()) {
    if (entry.names.name == names.name) return entry;
  }
  return SectionTable().front();
}

// Each refusal names the key the section refused, in the file that holds it, before its words;
// a line that is no refusal keeps the section's name.
TEST(ConfigPlacesTest, ARefusalGoesAfterTheKeyTheSectionRefused) {
  struct Case {
    const char* name;
    const SectionNames& section;
    std::string config;
    std::string label_file;  // "name=bytes", or empty
    std::string first_line;  // its beginning, when it ends in a box's text
  };
  const Case cases[] = {
      {"a label format that names none", kPluDataNames,
       "[PLU_Data]\r\nDoIt=Yes\r\nLabel Format=ZZ\r\n", "",
       "VelkCons.ini line 3: [PLU_Data] Label Format \"ZZ\": \""},
      {"a label format above 99", kIngredientNames,
       "[PLU_Data]\r\nIngredients=Yes\r\nLabel Format=100\r\n", "",
       "VelkCons.ini line 3: [PLU_Data] Label Format \"100\": Incorrect label format"},
      {"the second barcode type", kPluDataNames,
       "[PLU_Data]\r\nDoIt=Yes\r\nBarcode Weight Type=22\r\n", "",
       "VelkCons.ini line 3: [PLU_Data] Barcode Weight Type \"22\": Incorrect barcode format"},
      {"no refusal", kPluDataNames, "[PLU_Data]\r\nDoIt=Yes\r\n", "",
       "PLUData: PLU file is absent"},
      {"the label's number", kPrintLabelNames, "[LabelFormat]\r\nDoIt=Yes\r\n",
       "Label.lbl=[Scale]\r\nNumberLabel=ZZ\r\nOperation=Write\r\n",
       "Label.lbl line 2: [Scale] NumberLabel \"ZZ\": \""},
      {"the configuration's operation", kPrintLabelNames,
       "[LabelFormat]\r\nDoIt=Yes\r\nOperation=Copy\r\n",
       "Label.lbl=[Scale]\r\nNumberLabel=17\r\nOperation=Write\r\n",
       "VelkCons.ini line 3: [LabelFormat] Operation \"Copy\": \""},
      {"no operation in a label file of another name", kPrintLabelNames,
       "[LabelFormat]\r\nDoIt=Yes\r\nLabelFile=My.lbl\r\n", "My.lbl=[Scale]\r\nNumberLabel=17\r\n",
       "My.lbl: [Scale] Operation (not set): \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.AddFile("/work/VelkCons.ini", c.config);
    // Only the first "=" divides name from bytes, so "Label.lbl=[Scale]..." keeps the later ones
    // in its content. An empty string has none, and no label file is added.
    if (const size_t equals = c.label_file.find('='); equals != std::string::npos) {
      files.AddFile("/work/" + c.label_file.substr(0, equals), c.label_file.substr(equals + 1));
    }
    EmptyScale scale;
    PreviewLink link(scale);
    const PreviewSetting setting{link, files, "/work",
                                 [&](const SectionNames& section, const RefusedKey& key) {
                                   return RefusedKeyPlace(files, "/work", section, key);
                                 }};
    // The entry's own run is previewed, so the refused key comes from the section itself and not
    // from the test.
    const SectionPreview preview = PreviewSection(setting, c.section, EntryOf(c.section).run);
    // Calling front() on an empty vector is undefined, so this has to stop the test before the
    // next line.
    ASSERT_FALSE(preview.lines.empty());
    EXPECT_TRUE(preview.lines.front().starts_with(c.first_line)) << preview.lines.front();
  }
}

}  // namespace
}  // namespace velk
