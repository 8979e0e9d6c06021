#include "loader/frame/plu_label_designation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "loader/ingredient/ingredient_section.h"
#include "loader/plu_data/plu_data_section.h"
#include "testing/loader/upload_fixture.h"

namespace velk {
namespace {

constexpr int kIncorrect = -100;  // "Incorrect label format", terminate request
constexpr int kInvalid = -200;    // the invalid-designation box
constexpr int kAccepted = -300;   // the ingredient upload goes on

constexpr char kInvalidBox[] = "Некорректное обозначение этикетки. Ошибка!";

// Runs one section on a one-line file and gives what became of the Label Format value: the
// label format number the PLU received, or how the section refused the value.
int Outcome(const char* value, void (*section)(SectionContext&), const char* switch_key,
            const char* file_key, const char* line) {
  UploadFixture f;
  std::string switch_line = std::string(switch_key) + "=Yes";
  if (value) {
    f.Config({switch_line, std::string("Label Format=") + value});
  } else {
    f.Config({switch_line});
  }
  f.dir.Write(file_key, line);
  f.fake.scale().plus[7].label_format = 42;
  section(f.context);
  const bool wrote = !f.fake.CallsStartingWith("WritePLU").empty();
  const bool boxed = f.harness.prompts.messages == std::vector<std::string>{kInvalidBox};
  const bool incorrect = f.harness.out.str().find("Incorrect label format\n") != std::string::npos;
  if (wrote && !boxed && !incorrect && f.harness.flags.error_flag == 0) {
    return f.fake.scale().plus[7].label_format;
  }
  EXPECT_FALSE(wrote) << value;
  EXPECT_TRUE(f.calls().empty()) << value;
  EXPECT_EQ(f.harness.flags.error_flag, 1) << value;
  EXPECT_EQ(f.harness.prompts.terminate_requested(), incorrect) << value;
  EXPECT_NE(boxed, incorrect) << value;
  return incorrect ? kIncorrect : kInvalid;
}

TEST(PluLabelDesignationTest, BothUploadsJudgeTheValueAlike) {
  struct Case {
    const char* value;  // null: the key is missing
    int plu;            // the PLU upload: label format number, or how it refuses
    int ingredient;     // the ingredient upload
  };
  const Case cases[] = {
      {nullptr, 17, kAccepted},
      {"F1", 17, kAccepted},
      {"\" 12 \"", 12, kAccepted},
      {"T12", 12, kAccepted},
      {"T5", 5, kAccepted},
      {"T13", kInvalid, kInvalid},
      {"T0", kInvalid, kInvalid},
      {"TX", kInvalid, kInvalid},
      {"ABCD", kInvalid, kInvalid},
      {"", kInvalid, kInvalid},
      {"\" \"", kInvalid, kInvalid},
      {"100", kIncorrect, kIncorrect},
      {"12345678901", kIncorrect, kIncorrect},
      {"0099", 99, kAccepted},
      {"0", 0, kAccepted},
      {"S", 13, kAccepted},
      {"A", 14, kAccepted},
      {"C", 16, kAccepted},
      {"Q", 0, kAccepted},
      {"s", 0, kAccepted},
      {"F99", 115, kAccepted},
      {"F0", 16, kAccepted},
      {"ZZ", kInvalid, kAccepted},
      {"A12", kInvalid, kAccepted},
      {"F1X", kInvalid, kInvalid},
      {"F", 0, kAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    EXPECT_EQ(Outcome(c.value, PluDataSection, "DoIt", "plufile.txt", "7;Bread;1.20;0;-1;\r\n"),
              c.plu);
    // The ingredient upload keeps the label format the scale holds, whatever the key says.
    int ingredient =
        Outcome(c.value, IngredientSection, "Ingredients", "Ingred.txt", "7;0;Salt;\r\n");
    EXPECT_EQ(ingredient == 42 ? kAccepted : ingredient, c.ingredient);
  }
}

}  // namespace
}  // namespace velk
