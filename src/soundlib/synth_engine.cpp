/*
 * Plays a Score through FluidSynth. Create builds the settings and synth and loads the first sound
 * font that works. Begin resets the synth and installs a score, and Advance or Render walk it in
 * chunks of at most kStep frames. Each Step turns the frame position into microseconds and passes
 * every event due by then to Send, which maps channel messages onto FluidSynth calls. Reaching the
 * end releases held notes and sets finished_; Stop cuts all sound without setting it.
 */
#include "soundlib/synth_engine.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>

namespace korvan::sound {

std::vector<std::string> SoundFontCandidates() {
  return {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
          "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"};
}

std::unique_ptr<SynthEngine> SynthEngine::Create(double sampleRate) {
  std::unique_ptr<SynthEngine> e(new SynthEngine());
  e->rate_ = sampleRate;
  e->settings_ = new_fluid_settings();
  // Returning null here or below drops e, and its destructor frees whatever was already made.
  if (e->settings_ == nullptr) return nullptr;
  fluid_settings_setnum(e->settings_, "synth.sample-rate", sampleRate);
  fluid_settings_setint(e->settings_, "synth.threadsafe-api", 0);
  fluid_settings_setint(e->settings_, "synth.reverb.active", 0);
  fluid_settings_setint(e->settings_, "synth.chorus.active", 0);
  fluid_settings_setint(e->settings_, "synth.polyphony", 64);
  e->synth_ = new_fluid_synth(e->settings_);
  if (e->synth_ == nullptr) return nullptr;
  for (const std::string& path : SoundFontCandidates()) {
    // Unreadable paths are skipped; if a readable font still fails to load, the next candidate is
    // tried.
    if (::access(path.c_str(), R_OK) != 0) continue;
    e->fontId_ = fluid_synth_sfload(e->synth_, path.c_str(), 1);
    if (e->fontId_ >= 0) break;
  }
  // fontId_ is still -1 when no candidate loaded.
  if (e->fontId_ < 0) return nullptr;
  return e;
}

SynthEngine::~SynthEngine() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void SynthEngine::SelectKit(int channel, bool drums, int program) {
  drums_[channel] = drums;
  fluid_synth_set_channel_type(synth_, channel, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  const int bank = drums ? 128 : 0;
  // A kit or voice the font lacks falls back to its first one rather than to silence.
  if (fluid_synth_program_select(synth_, channel, fontId_, bank, program) != FLUID_OK)
    fluid_synth_program_select(synth_, channel, fontId_, bank, 0);
}

void SynthEngine::Begin(std::shared_ptr<const Score> score, int volume) {
  Stop();
  fluid_synth_system_reset(synth_);
  // Every channel starts on program 0, and the channels the score marks as drums start on the kit.
  for (int ch = 0; ch < 16; ++ch) SelectKit(ch, score->drums[ch], 0);
  // Volume 100 gives a gain of 0.6 * 100 / 127, about 0.47; values outside 0..127 are clamped
  // first.
  fluid_synth_set_gain(synth_, 0.6f * static_cast<float>(std::clamp(volume, 0, 127)) / 127.0f);
  // The move comes after the loop above, which still reads score->drums.
  score_ = std::move(score);
  next_ = 0;
  position_ = 0;
  finished_ = false;
}

void SynthEngine::Stop() {
  if (synth_ != nullptr) fluid_synth_all_sounds_off(synth_, -1);
  score_.reset();
  next_ = 0;
}

void SynthEngine::Send(const ScoreEvent& e) {
  const int ch = e.status & 0x0F;
  switch (e.status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, ch, e.data1);
      break;
    case 0x90:
      if (e.data2 == 0) fluid_synth_noteoff(synth_, ch, e.data1);
      else fluid_synth_noteon(synth_, ch, e.data1, e.data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, ch, e.data1, e.data2);
      break;
    case 0xB0:
      // Bank select is only honoured as the switch to the percussion kit (a value of 128 from
      // the readers); the General MIDI font has melodic voices in bank 0 only.
      if (e.data1 == 0 || e.data1 == 32) {
        if (e.data1 == 0 && e.data2 == 128) SelectKit(ch, true, 0);
      } else {
        fluid_synth_cc(synth_, ch, e.data1, e.data2 & 0x7F);
      }
      break;
    case 0xC0:
      SelectKit(ch, drums_[ch], e.data1 & 0x7F);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, ch, e.data1);
      break;
    case 0xE0:
      // The two 7-bit halves make a 14-bit value; lsb 0 and msb 64 give 8192, the centre.
      fluid_synth_pitch_bend(synth_, ch, ((e.data2 & 0x7F) << 7) | (e.data1 & 0x7F));
      break;
    default:
      break;
  }
}

void SynthEngine::Step(int frames) {
  if (score_ != nullptr && !finished_) {
    // At 44100 Hz, position 44100 is 1000000 us; events are sent before the step's frames render,
    // so timing is accurate to one step (64 frames, about 1.45 ms).
    const std::uint64_t nowUs = static_cast<std::uint64_t>(static_cast<double>(position_) * 1e6 / rate_);
    const auto& events = score_->events;
    while (next_ < events.size() && events[next_].timeUs <= nowUs) Send(events[next_++]);
    // The end needs both every event sent and the length reached; the position then stops moving,
    // so FramesPlayed keeps the end point.
    if (next_ >= events.size() && nowUs >= score_->lengthUs) {
      finished_ = true;
      // Notes still held at the end are released; their tails fade out.
      fluid_synth_all_notes_off(synth_, -1);
      return;
    }
    position_ += static_cast<std::uint64_t>(frames);
  }
}

void SynthEngine::Advance(int frames) {
  while (frames > 0) {
    // Stepping without rendering still sends events, so the synth's state follows the score though
    // no audio is drawn.
    const int n = std::min(frames, kStep);
    Step(n);
    frames -= n;
  }
}

void SynthEngine::Render(int frames, float* left, float* right) {
  int done = 0;
  while (done < frames) {
    const int n = std::min(frames - done, kStep);
    Step(n);
    // Writes n samples into each buffer at offset done, one after another (stride 1).
    fluid_synth_write_float(synth_, n, left + done, 0, 1, right + done, 0, 1);
    done += n;
  }
}

}  // namespace korvan::sound
