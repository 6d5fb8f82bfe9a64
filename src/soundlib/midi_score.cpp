// Standard MIDI files, formats 0 and 1 (format 2's tracks are played together too).
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "soundlib/byte_reader.h"
#include "soundlib/score.h"

namespace korvan::sound {
namespace {

struct TickEvent {
  std::uint64_t tick;
  ScoreEvent event;  // timeUs filled once the tempo map is known
};

// Bounds that keep the tick arithmetic in 64 bits and the tempo map small.
constexpr std::uint64_t kMaxTick = 1ull << 36;
constexpr std::size_t kMaxTempos = 4096;

int DataBytes(std::uint8_t status) {
  const int type = status & 0xF0;
  return (type == 0xC0 || type == 0xD0) ? 1 : 2;
}

}  // namespace

std::optional<Score> ReadMidiScore(std::span<const std::uint8_t> data) {
  ByteReader file(data);
  if (data.size() < 14 || std::memcmp(data.data(), "MThd", 4) != 0) return std::nullopt;
  file.Skip(4);
  const std::uint32_t headerLen = file.U32Be();
  if (headerLen < 6) return std::nullopt;
  file.U16Be();  // format
  const std::uint32_t tracks = file.U16Be();
  const std::uint32_t division = file.U16Be();
  file.Skip(headerLen - 6);
  if (!file.Ok() || division == 0) return std::nullopt;

  std::vector<TickEvent> events;
  std::map<std::uint64_t, std::uint32_t> tempos;  // tick -> microseconds per quarter note
  std::uint64_t endTick = 0;
  for (std::uint32_t t = 0; t < tracks && file.Left() >= 8; ++t) {
    const auto id = file.Take(4);
    const std::uint32_t len = file.U32Be();
    auto body = file.Take(len);
    if (std::memcmp(id.data(), "MTrk", 4) != 0) {
      --t;  // an unknown chunk is not a track
      continue;
    }
    ByteReader r(body);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!r.AtEnd() && r.Ok() && events.size() < kMaxScoreEvents) {
      tick += r.VarLen();
      if (tick > kMaxTick) break;
      std::uint8_t status = r.Peek();
      if (status & 0x80) {
        r.U8();
      } else if (running != 0) {
        status = running;
      } else {
        break;  // data without a status
      }
      if (status == 0xFF) {
        const std::uint8_t type = r.U8();
        const std::uint32_t mlen = r.VarLen();
        auto meta = r.Take(mlen);
        if (type == 0x51 && meta.size() == 3 && tempos.size() < kMaxTempos)
          tempos[tick] = (std::uint32_t{meta[0]} << 16) | (std::uint32_t{meta[1]} << 8) | meta[2];
        if (type == 0x2F) break;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        r.Skip(r.VarLen());
        continue;
      }
      if (status >= 0xF0) break;  // no system messages in a file
      running = status;
      ScoreEvent e{0, status, r.U8(), 0};
      if (DataBytes(status) == 2) e.data2 = r.U8();
      if (!r.Ok()) break;
      events.push_back({tick, e});
    }
    endTick = std::max(endTick, tick);
  }

  // Ticks to time. SMPTE division: frames per second times ticks per frame. Otherwise each tempo
  // change starts a span at a known time; a tick's time is that of the last change before it.
  struct TempoSpan {
    std::uint64_t tick, us;
    std::uint32_t tempo;
  };
  std::vector<TempoSpan> spans{{0, 0, 500000}};
  spans.reserve(tempos.size() + 1);
  for (const auto& [at, value] : tempos) {
    const TempoSpan& last = spans.back();
    spans.push_back({at, last.us + (at - last.tick) * last.tempo / division, value});
  }
  auto toUs = [&](std::uint64_t tick) -> std::uint64_t {
    if (division & 0x8000) {
      const int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
      const std::uint64_t perFrame = division & 0xFF;
      if (fps <= 0 || perFrame == 0) return 0;
      return tick * 1000000ull / (static_cast<std::uint64_t>(fps) * perFrame);
    }
    // A change at the tick itself applies from the next tick on; the first span starts at 0.
    auto after = std::partition_point(spans.begin() + 1, spans.end(), [&](const TempoSpan& s) { return s.tick < tick; });
    const TempoSpan& span = *(after - 1);
    return span.us + (tick - span.tick) * span.tempo / division;
  };

  Score score;
  score.drums[9] = true;
  score.events.reserve(events.size());
  for (TickEvent& te : events) {
    te.event.timeUs = toUs(te.tick);
    if (te.event.timeUs > kMaxScoreLengthUs) continue;
    score.events.push_back(te.event);
  }
  score.lengthUs = toUs(endTick);
  score.Finish();
  return score;
}

}  // namespace korvan::sound
