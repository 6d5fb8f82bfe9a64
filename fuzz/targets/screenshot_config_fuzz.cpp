// The screenshot model files as both programs read them: ScreenshotConfig (phone lines through
// the markup helpers) and the capture's own ParseModelList and LookupModel. The input is the
// file's text; its first line (up to 32 bytes) is also the model looked up.
#include <string>
#include <vector>

#include "capture/model_list.h"
#include "fuzz_support.h"
#include "phoneproto/screenshot_config.h"

using namespace korvan;
using namespace korvan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> copy = Copy({data, size});
  const std::string_view text = AsText(copy);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    std::string line(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  const std::string model = lines.empty() ? std::string() : lines[0].substr(0, 32);

  ScreenshotConfig config;
  config.AddLines(lines);
  for (const ScreenshotEntry& e : config.entries) FUZZ_CHECK(!e.models.empty());
  (void)config.FindContaining(model);
  for (const std::string& line : lines) (void)ParseScreenshotPhone(line);

  const std::vector<snapvale::ModelListItem> items = snapvale::ParseModelList(lines);
  for (const auto& item : items) FUZZ_CHECK(item.fullName.size() <= snapvale::kMaxModelItem && item.shown.size() <= item.fullName.size());
  ScreenshotModel values;
  snapvale::LookupModel(lines, model, values);
  return 0;
}
