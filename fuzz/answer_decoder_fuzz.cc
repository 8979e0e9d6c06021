// The scale link's side of the protocol: the answers a scale (or anything on its port) sends.
//
// Input: a stream of frames. Properties, for every frame body:
// - a body the decoder refuses comes with a reason;
// - an answer it accepts encodes again, and that frame decodes to the same answer (a decoded
//   answer never holds what the link could not send on or keep: texts over their bound, tables
//   over their size);
// - every text of a delivered record converts to the loader's 8-bit text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame_stream.h"
#include "platform/code_page.h"

namespace {

namespace protocol = velk::protocol;

void ConvertTexts(const protocol::Answer& answer) {
  for (const std::u16string& name : answer.plu.name) velk::Utf16ToCp1251(name);
  velk::Utf16ToCp1251(answer.plu.unit_price);
  velk::Utf16ToCp1251(answer.plu.ean_data);
  velk::Utf16ToCp1251(answer.text.text);
  for (const std::u16string& line : answer.shop_name.name) velk::Utf16ToCp1251(line);
  velk::Utf16ToCp1251(answer.totals.ean);
  velk::Utf16ToCp1251(answer.totals.mg);
  for (const auto& row : answer.totals.values) {
    for (const std::u16string& value : row) velk::Utf16ToCp1251(value);
  }
  velk::Utf16ToCp1251(answer.totals.date);
  for (const protocol::TotalsAnswer& one : answer.totals_list) {
    velk::Utf16ToCp1251(one.totals.ean);
    velk::Utf16ToCp1251(one.totals.date);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ForEachFrame(std::string_view(reinterpret_cast<const char*>(data), size),
               [](std::string_view body) {
                 protocol::Answer answer;
                 if (velk::Status decoded = protocol::DecodeAnswer(body, &answer); !decoded.ok()) {
                   FUZZ_CHECK(decoded.invalid() && !decoded.Message().empty());
                   return;
                 }
                 std::string frame;
                 FUZZ_CHECK(protocol::EncodeAnswer(answer, &frame).ok());
                 protocol::Answer again;
                 FUZZ_CHECK(protocol::DecodeAnswer(BodyOf(frame), &again).ok());
                 FUZZ_CHECK(again == answer);
                 ConvertTexts(answer);
               });
  return 0;
}
