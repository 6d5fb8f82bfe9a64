// The phone's file read (at::FileReadParser) in all three framings and both readings, the
// input's first byte choosing them (see block_input.h). The stream is fed whole, byte by byte
// and in pieces the input chooses: the outcome, the result text, the header, the handshakes and
// the data must be the same each time; the sink gets exactly received() bytes, never more than
// size(), and an Ok read has received every announced byte.
#include <string>
#include <vector>

#include "block_input.h"
#include "fuzz_support.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

struct Run {
  at::ReadOutcome outcome = at::ReadOutcome::Running;
  std::string result;
  std::string toSend;
  std::vector<std::uint8_t> data;
  std::uint64_t size = 0, received = 0;
  bool headerSeen = false;
  std::string headerName;
  std::size_t blocks = 0;
};

// Feeds `stream` in pieces whose lengths `next` gives.
template <typename NextLength>
Run Feed(at::Profile profile, at::ReadVariant variant, const std::vector<std::uint8_t>& stream, NextLength next) {
  Run run;
  at::FileReadParser parser(profile, variant, [&](std::span<const std::uint8_t> piece) {
    run.data.insert(run.data.end(), piece.begin(), piece.end());
    return true;
  });
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(next(), stream.size() - at);
    // An exact-size copy of each piece: the parser may not read past what it was handed.
    const std::vector<std::uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                          stream.begin() + static_cast<std::ptrdiff_t>(at + n));
    parser.Feed(std::span<const std::uint8_t>(piece), run.toSend);
    at += n;
    FUZZ_CHECK(run.data.size() == parser.received());
    FUZZ_CHECK(parser.received() <= parser.size());
  }
  run.outcome = parser.outcome();
  run.result = parser.result();
  run.size = parser.size();
  run.received = parser.received();
  run.headerSeen = parser.headerSeen();
  run.headerName = parser.headerName();
  run.blocks = parser.blocks();
  if (run.outcome == at::ReadOutcome::Ok) FUZZ_CHECK(run.headerSeen && run.received == run.size);
  if (run.outcome != at::ReadOutcome::Running) FUZZ_CHECK(!run.result.empty());
  return run;
}

void Same(const Run& a, const Run& b) {
  FUZZ_CHECK(a.outcome == b.outcome);
  FUZZ_CHECK(a.result == b.result);
  FUZZ_CHECK(a.data == b.data);
  FUZZ_CHECK(a.toSend == b.toSend);
  FUZZ_CHECK(a.size == b.size && a.received == b.received && a.blocks == b.blocks);
  FUZZ_CHECK(a.headerSeen == b.headerSeen && a.headerName == b.headerName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::vector<std::size_t> splits = SplitLengths(in, 7);
  const std::vector<std::uint8_t> stream = Copy(in.Rest());
  const at::Profile profile = BlockProfile(flags);
  const at::ReadVariant variant = BlockVariant(flags);

  const Run whole = Feed(profile, variant, stream, [&] { return stream.size(); });
  const Run bytewise = Feed(profile, variant, stream, [] { return std::size_t{1}; });
  std::size_t k = 0;
  const Run split = Feed(profile, variant, stream, [&] { return splits[k++ % splits.size()]; });
  Same(whole, bytewise);
  Same(whole, split);
  return 0;
}
