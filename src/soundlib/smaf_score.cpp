// SMAF files: the note events of their score tracks in the uncompressed mobile formats. PCM and
// ADPCM streams, compressed tracks and the handy-phone format are not played.
#include <cstring>

#include "soundlib/byte_reader.h"
#include "soundlib/score.h"

namespace korvan::sound {
namespace {

// A score track's time base code in milliseconds; 0 for a code that has none.
std::uint32_t TimeBaseMs(std::uint8_t code) {
  switch (code) {
    case 0x00: return 1;
    case 0x01: return 2;
    case 0x02: return 4;
    case 0x03: return 5;
    case 0x10: return 10;
    case 0x11: return 20;
    case 0x12: return 40;
    case 0x13: return 50;
    default: return 0;
  }
}

// Format 2 sequence data (and the MA-5 format 3, which shares it): a delta time, then a status
// byte with its data. Gate times end each note.
void ReadSequence(std::span<const std::uint8_t> seq, std::uint32_t durationMs, std::uint32_t gateMs, Score& score,
                  std::uint64_t& trackEnd) {
  ByteReader r(seq);
  std::uint64_t ticks = 0;
  auto at = [&](std::uint64_t t) { return t * durationMs * 1000; };
  while (!r.AtEnd() && r.Ok() && score.events.size() + 2 <= kMaxScoreEvents) {
    ticks += r.VarLen();
    if (at(ticks) > kMaxScoreLengthUs) break;
    const std::uint8_t status = r.U8();
    const std::uint8_t ch = status & 0x0F;
    const std::uint64_t now = at(ticks);
    auto note = [&](std::uint8_t key, std::uint8_t velocity) {
      const std::uint32_t gate = r.VarLen();
      if (!r.Ok()) return;
      // A gate past the score's length cap ends the note at the cap, where the melody stops.
      const std::uint64_t off =
          std::min(now + std::uint64_t{gate == 0 ? 1 : gate} * gateMs * 1000, kMaxScoreLengthUs);
      score.events.push_back({now, static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(key & 0x7F),
                              static_cast<std::uint8_t>(velocity == 0 ? 1 : velocity & 0x7F)});
      score.events.push_back({off, static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(key & 0x7F), 0});
      trackEnd = std::max(trackEnd, off);
    };
    switch (status & 0xF0) {
      case 0x80: {
        const std::uint8_t key = r.U8();
        note(key, 64);
        break;
      }
      case 0x90: {
        const std::uint8_t key = r.U8();
        const std::uint8_t velocity = r.U8();
        note(key, velocity);
        break;
      }
      case 0xA0:
        r.Skip(2);
        break;
      case 0xB0: {
        const std::uint8_t control = r.U8() & 0x7F;
        const std::uint8_t value = r.U8() & 0x7F;
        // Bank 0x7D is the percussion kit; other banks are the melodic voices, played with the
        // General MIDI program of the same number.
        if (control == 0) {
          if (value == 0x7D) score.events.push_back({now, static_cast<std::uint8_t>(0xB0 | ch), 0, 128});
        } else if (control != 32) {
          score.events.push_back({now, static_cast<std::uint8_t>(0xB0 | ch), control, value});
        }
        break;
      }
      case 0xC0:
        score.events.push_back({now, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(r.U8() & 0x7F), 0});
        break;
      case 0xD0:
        r.Skip(1);
        break;
      case 0xE0: {
        const std::uint8_t lsb = r.U8() & 0x7F;
        const std::uint8_t msb = r.U8() & 0x7F;
        score.events.push_back({now, static_cast<std::uint8_t>(0xE0 | ch), lsb, msb});
        break;
      }
      case 0xF0:
        if (status == 0xF0) {
          r.Skip(r.VarLen());
        } else if (status == 0xFF) {
          const std::uint8_t type = r.U8();
          if (type == 0x2F) {  // end of sequence
            trackEnd = std::max(trackEnd, now);
            return;
          }
          // 0xFF 0x00 is a no-operation.
        } else {
          return;
        }
        break;
      default:
        return;  // running data without a status: not this format
    }
    trackEnd = std::max(trackEnd, now);
  }
}

void ReadScoreTrack(std::span<const std::uint8_t> track, Score& score) {
  ByteReader r(track);
  const std::uint8_t format = r.U8();
  r.U8();  // sequence type
  const std::uint32_t durationMs = TimeBaseMs(r.U8());
  const std::uint32_t gateMs = TimeBaseMs(r.U8());
  if (!r.Ok() || durationMs == 0 || gateMs == 0) return;
  if (format != 0x02 && format != 0x03) return;
  r.Skip(16);  // channel status
  std::uint64_t trackEnd = 0;
  while (r.Left() >= 8) {
    const auto id = r.Take(4);
    const std::uint32_t len = r.U32Be();
    const auto body = r.Take(len);
    if (std::memcmp(id.data(), "Mtsq", 4) == 0) ReadSequence(body, durationMs, gateMs, score, trackEnd);
    // Mtsu (voice set-up for the phone's FM synthesiser) and Mtsp (PCM streams) are skipped.
  }
  score.lengthUs = std::max(score.lengthUs, trackEnd);
}

}  // namespace

std::optional<Score> ReadSmafScore(std::span<const std::uint8_t> data) {
  ByteReader file(data);
  if (data.size() < 8 || std::memcmp(data.data(), "MMMD", 4) != 0) return std::nullopt;
  file.Skip(4);
  const std::uint32_t size = file.U32Be();
  // The declared size is only believed as far as the data goes.
  ByteReader body(file.Take(size));
  Score score;
  while (body.Left() >= 8) {
    const auto id = body.Take(4);
    const std::uint32_t len = body.U32Be();
    const auto chunk = body.Take(len);
    if (std::memcmp(id.data(), "MTR", 3) == 0) ReadScoreTrack(chunk, score);
    // CNTI, OPDA, ATR (audio tracks) and the rest carry nothing to play here.
  }
  score.Finish();
  return score;
}

}  // namespace korvan::sound
