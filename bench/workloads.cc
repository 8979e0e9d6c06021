/*
 * Generates benchmark input by plain arithmetic on the PLU number, with no randomness or clock, so
 * equal arguments give equal data on every run. The data files pass through one block writer that
 * asks a callback for each line. The frame seed and the totals memory are built as objects and
 * encoded instead. Texts are kept as UTF-8 literals here and converted to Windows-1251 first, then
 * to UTF-16 where a record needs it.
 */
#include "bench/workloads.h"

#include <array>
#include <fstream>
#include <string_view>

#include "platform/code_page.h"
#include "scalelink/protocol.h"
#include "sim/memory_json.h"

namespace velk::bench {
namespace {

// Picked by number modulo 8, so PLU 8 takes the first name and PLU 1 the second.
constexpr std::array<std::string_view, 8> kNames = {
    "Хлеб ржаной нарезной",       "Молоко пастеризованное 3,2%", "Сыр Российский весовой",
    "Колбаса докторская вареная", "Масло сливочное 82%",         "Яблоки Голден отборные",
    "Печенье овсяное с изюмом",   "Кефир обезжиренный 1%",
};

constexpr std::array<std::string_view, 10> kIngredientWords = {
    "мука пшеничная высшего сорта", "вода питьевая",
    "соль поваренная пищевая",      "сахар",
    "масло подсолнечное",           "дрожжи хлебопекарные",
    "молоко сухое обезжиренное",    "яйца куриные",
    "крахмал картофельный",         "регулятор кислотности лимонная кислота",
};

// `chars` characters of the ingredient words from word `first` on, separated by ", ".
std::string Words(int64_t first, size_t chars) {
  // In Windows-1251 a character is one byte, so size() and resize() count characters. The last
  // word may be cut: first 1 and chars 20 give "вода питьевая, соль ". With chars 0 the loop never
  // runs and the text is empty.
  std::string text;
  for (int64_t i = first; text.size() < chars; ++i) {
    if (!text.empty()) text += ", ";
    text += Utf8ToCp1251(kIngredientWords[static_cast<size_t>(i) % kIngredientWords.size()]);
  }
  text.resize(chars);
  return text;
}

template <typename Line>
int64_t WriteLines(const std::string& path, int64_t lines, Line line) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  int64_t bytes = 0;
  std::string block;
  for (int64_t number = 1; number <= lines; ++number) {
    block += line(number);
    // Lines gather into blocks of at least 64 KiB to keep writes few; the second condition flushes
    // the shorter remainder. With `lines` 0 the file is created empty and 0 is returned.
    if (block.size() >= (1 << 16) || number == lines) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      bytes += static_cast<int64_t>(block.size());
      block.clear();
    }
  }
  return bytes;
}

}  // namespace

std::string PluLine(int64_t number) {
  std::string name = Utf8ToCp1251(kNames[static_cast<size_t>(number) % kNames.size()]);
  // Both parts start at 10, so the fraction has two digits (10 to 99) without padding: PLU 1000
  // gives "20.20".
  std::string price = std::to_string(10 + number % 990) + "." + std::to_string(10 + number % 90);
  int weighed = number % 3 == 0 ? 1 : 0;
  // Multiples of 30 are also multiples of 10 and take -1, so the dated values run from 2 to 30;
  // PLU 7 gives 8.
  int64_t used_by = number % 10 == 0 ? -1 : 1 + number % 30;
  return std::to_string(number) + ";" + name + ";" + price + ";" + std::to_string(weighed) + ";" +
         std::to_string(used_by) + ";\r\n";
}

int64_t WritePluFile(const std::string& path, int64_t lines) {
  return WriteLines(path, lines, PluLine);
}

std::string IngredientText(int64_t number, size_t chars) { return Words(number, chars); }

// A line takes the number's digits plus `chars` plus 6 bytes: PLU 12 with 100 characters takes
// 108.
int64_t WriteIngredientFile(const std::string& path, int64_t lines, size_t chars) {
  return WriteLines(path, lines, [chars](int64_t number) {
    return std::to_string(number) + ";0;" + IngredientText(number, chars) + ";\r\n";
  });
}

PluRecord SamplePlu() {
  PluRecord plu;
  plu.name[0] = Cp1251ToUtf16(Utf8ToCp1251(kNames[2]));
  plu.name_font = {7, 0, 0};
  plu.unit_price = u"123.45";
  plu.weighed = true;
  plu.used_by_date = u"12";
  plu.label_format = 17;
  plu.barcode_format = 5;
  plu.ean_data = u"2500000000000";
  return plu;
}

Capture PluSeed(int64_t count) {
  Capture capture(1);
  std::string frame;
  protocol::EncodeRequest(protocol::Request{}, &frame);
  // The default request is the handshake and must come before the writes.
  capture[0].Add(frame);
  protocol::Request request;
  request.op = protocol::Op::kWritePlu;
  for (int64_t number = 1; number <= count; ++number) {
    request.number = static_cast<int32_t>(number);
    request.plu.name[0] =
        Cp1251ToUtf16(Utf8ToCp1251(kNames[static_cast<size_t>(number) % kNames.size()]));
    request.plu.name_font = {7, 0, 0};
    request.plu.unit_price = Cp1251ToUtf16(std::to_string(10 + number % 990) + ".50");
    request.plu.weighed = number % 3 == 0;
    request.plu.label_format = 17;
    // One request is reused for all PLUs, so both branches must set the barcode fields, or a
    // weighed PLU's values would carry over to the next.
    request.plu.barcode_format = request.plu.weighed ? 5 : -1;
    request.plu.ean_data = request.plu.weighed ? u"2500000000000" : u"-100000000000";
    protocol::EncodeRequest(request, &frame);
    capture[0].Add(frame);
  }
  return capture;
}

TotalsRecord SampleTotals(int32_t plu) {
  TotalsRecord totals;
  totals.plu = plu;
  totals.ean = Cp1251ToUtf16("25" + std::to_string(100000 + plu));
  totals.mg = u"1";
  for (size_t i = 0; i < totals.values.size(); ++i) {
    for (size_t j = 0; j < totals.values[i].size(); ++j) {
      // Varies by PLU, row and column: PLU 3, i 1, j 2 gives "28.44".
      totals.values[i][j] = Cp1251ToUtf16(std::to_string((plu * 7 + i * 5 + j) % 1000) + "." +
                                          std::to_string(10 + j * 17));
    }
  }
  totals.date = u"21.12.2026";
  return totals;
}

std::string TotalsJson(int64_t count) {
  sim::Memory memory;
  for (int64_t number = 1; number <= count; ++number) {
    auto plu = static_cast<int32_t>(number);
    memory.totals[plu] = SampleTotals(plu);
  }
  return sim::MemoryToJson(memory).dump();
}

void WriteConfig(const std::string& path, Job job) {
  // kNone matches none of the jobs compared below, so every switch reads No. kIngredient leaves
  // DoIt=No in [PLU_Data] and turns on Ingredients alone.
  auto yes = [job](Job on) { return job == on ? "Yes" : "No"; };
  std::string text = std::string("[Reports]\r\nDoIt=") + yes(Job::kPluReport) +
                     "\r\nReportFile=plureport.txt\r\n"
                     "[LabelFormat]\r\nDoIt=No\r\n"
                     "[PLU_Data]\r\nDoIt=" +
                     yes(Job::kPluData) + "\r\nIngredients=" + yes(Job::kIngredient) +
                     "\r\nPluFile=plufile.txt\r\nIngredFile=Ingred.txt\r\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace velk::bench
