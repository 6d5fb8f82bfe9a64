/*
 * Locates one firmware melody described by an `mmf` markup line, and by its table line when it is
 * a table entry, then saves, plays, replaces, restores, retitles or sets the volume of it inside
 * the FirmwareImage. SetUpMelody resolves the pointer slot, data offset, kind, size and room in
 * place into a MelodyRecord. Every other function takes that record read-only and writes to the
 * image directly, so a record's offsets describe the image as it stood when it was set up.
 * ReplaceMelody tries the fixed slot, then writing in place, then a moved block with the slot
 * redirected. Playing writes a temporary file and hands it to PlayFile, which tries the library
 * player before the external one.
 */
#include "editors/melody_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/markup.h"
#include "editors/melody_player.h"
#include "editors/midi_length.h"
#include "firmware/byte_search.h"
#include "firmware/moved_blocks.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/file_read.h"
#include "platform/process_spawn.h"

namespace korvan {
namespace {

// "table,i[,j]": the numbers of the `lang` attribute, -1 for each one absent.
void ReadLangAttr(std::string_view text, MelodyRecord& r) {
  // Filled in this order. For example, "3,7" sets titleLanguage 3 and titleIndex 7, and "3,,5"
  // leaves titleIndex at its prior value (-1 in a fresh record) while setting titleIndex2 to 5.
  int* fields[] = {&r.titleLanguage, &r.titleIndex, &r.titleIndex2};
  std::size_t pos = 0;
  for (int* f : fields) {
    if (pos > text.size()) break;
    const std::size_t comma = text.find(',', pos);
    // A trailing comma leaves pos at text.size(), and substr there yields an empty part, so the
    // next field is left unchanged.
    const std::string_view part = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (!part.empty()) *f = static_cast<int>(LeadingDecimal(part, 0x7FFFFFFF));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
}

// Zero-pads to at least six uppercase hex digits and widens for larger values, for example 0xA0
// gives "0000A0" and 0x1234567 gives "1234567". The buffer holds all 16 digits of a 64-bit value.
std::string Hex6(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06llX", static_cast<unsigned long long>(v));
  return buf;
}

// The room is the distance from initialData to the next header of the same kind ("MMMD" or "MThd"
// followed by a zero byte), when that header lies within kMelodyRoomLimit. Otherwise the room
// falls back to the melody's own size. For example, with initialData 0x1000 and the next "MMMD\0"
// at 0x1400, the room is 0x400.
std::uint64_t RoomInPlace(const FirmwareImage& image, const MelodyRecord& r) {
  const std::string magic = r.midi ? std::string("MThd\0", 5) : std::string("MMMD\0", 5);
  // The search starts 4 bytes in, past the melody's own magic, so it cannot find its own header.
  const std::uint64_t from = r.initialData + 4;
  if (from >= image.usedEnd()) return r.size;
  // Only the stretch that can decide the room is searched.
  const std::uint64_t end = std::min<std::uint64_t>(image.usedEnd(), from + kMelodyRoomLimit + magic.size());
  // The view starts at offset 0, so the position FindInSpan returns is already an image offset.
  const auto view = image.View(0, end);
  if (!view) return r.size;
  const std::uint64_t hit = FindInSpan(*view, from, magic);
  // hit is at least initialData + 4, so the subtraction cannot wrap.
  if (hit != NotFound && hit - r.initialData <= kMelodyRoomLimit) return hit - r.initialData;
  return r.size;
}

}  // namespace

MelodySetUp SetUpMelody(const FirmwareImage& image, std::string_view mmfLine, std::string_view tableLine,
                        std::string caption) {
  MelodySetUp out;
  MelodyRecord& r = out.record;
  r.title = std::move(caption);

  // Where the pointer slot is.
  const std::optional<std::uint64_t> index = FindTagNumber(mmfLine, "index");
  // A table entry needs both an `index` on the mmf line and a table line. The record is ofs +
  // reclen * index. For example, ofs 0x100, reclen 12 and index 3 give 0x124. The slot then lies
  // ofsptr bytes into that record, and the size column lies ofssize bytes in.
  const bool tableEntry = index.has_value() && !tableLine.empty();
  if (tableEntry) {
    const std::uint64_t record =
        FindTagNumber(tableLine, "ofs").value_or(0) + FindTagNumber(tableLine, "reclen").value_or(0) * *index;
    if (auto ofssize = FindTagNumber(tableLine, "ofssize")) r.sizeField = record + *ofssize;
    r.slot = record + FindTagNumber(tableLine, "ofsptr").value_or(0);
  } else if (auto ptr = FindTagNumber(mmfLine, "ptr")) {
    r.slot = *ptr;
  }
  // The pointer is read only when all 4 of its bytes lie in the used area. If PointerToOffset
  // cannot map it, data keeps kNoMelodyData.
  if (r.slot && image.InsideUsed(*r.slot, 4)) {
    if (auto p = image.ImageReadU32(*r.slot))
      if (auto off = image.PointerToOffset(*p)) r.data = *off;
  }
  // An explicit `ofs` overrides whatever the pointer gave.
  if (auto ofs = FindTagNumber(mmfLine, "ofs")) r.data = *ofs;
  // An unresolved offset still holds kNoMelodyData, which also fails here whenever the used end
  // lies below it.
  if (r.data >= image.usedEnd()) {
    out.status = Status::Fail("The melody's data at " + Hex6(r.data) + " lies outside the image.");
    return out;
  }
  r.fixedSlot = image.ogmImage && GetTagAttr(mmfLine, "ext") == "mel";

  // Kind and size. Sizes read from the data never reach past the used end.
  const std::uint64_t left = image.usedEnd() - r.data;
  if (image.ImageMatchAt(r.data, "MMMD")) {
    r.kind = "MMF";
    // The stored length counts the bytes after the 8-byte magic-and-length prefix. For example, a
    // field of 0x118 gives a size of 0x120.
    r.size = std::uint64_t{image.ImageReadU32(r.data + 4, true).value_or(0)} + 8;
  } else if (image.ImageMatchAt(r.data, "MThd")) {
    r.kind = "MID";
    r.midi = true;
    r.size = MidiFileLength(image, r.data);
  } else if (r.fixedSlot && image.ImageMatchAt(r.data + kMelodySlotHeaderSize, "MMMD")) {
    r.kind = "MMF";
  }
  // Priority: a `size` attribute beats the size found in the data. In C100 mode, for a table entry
  // below 16 MiB, the word 4 bytes after the slot beats both. The final clamp keeps the size
  // inside the used end.
  if (auto size = FindTagNumber(mmfLine, "size")) r.size = *size;
  if (image.modeC100() && tableEntry && image.usedEnd() < 0x1000000 && r.slot)
    if (auto v = image.ImageReadU32(*r.slot + 4)) r.size = *v;
  r.size = std::min(r.size, left);

  // When the data sits in a moved block, EarlierDataOffset gives where it lay before. Both the
  // room and every in-place write are based on that earlier offset.
  r.initialData = EarlierDataOffset(image, r.data).value_or(r.data);
  if (r.initialData >= image.usedEnd()) r.initialData = r.data;
  r.room = RoomInPlace(image, r);
  // Restore is offered only for images other than ".ogm", and only when the moved-block magic lies
  // directly before the data.
  out.restoreVisible = !image.ogmImage && r.data >= kMovedBlockHeaderSize &&
                       image.ImageMatchAt(r.data - kMovedBlockHeaderSize, kMovedBlockMagic);

  if (r.fixedSlot) {
    // The title is the first 32 bytes of the slot, or fewer near the used end. Only trailing 0xFF
    // padding is stripped; embedded 0xFF bytes stay.
    if (auto header = image.View(r.data, std::min(kMelodySlotHeaderSize, left))) {
      std::string title(header->begin(), header->end());
      while (!title.empty() && static_cast<unsigned char>(title.back()) == 0xFF) title.pop_back();
      out.fixedTitle = std::move(title);
    }
  }
  ReadLangAttr(GetTagAttr(mmfLine, "lang"), r);

  // The volume panel appears only when the volume byte lies inside the used area. Otherwise
  // volumePosition stays empty.
  if (auto volume = FindTagNumber(mmfLine, "volume"); volume && image.InsideUsed(*volume, 1)) {
    r.volumeOffset = *volume;
    out.volumePosition = MelodyVolumePosition(*image.ImageReadU8(*volume));
  }
  // The size label leaves out a fixed slot's header, floored at 0.
  const std::uint64_t shownSize = r.fixedSlot ? (r.size > kMelodySlotHeaderSize ? r.size - kMelodySlotHeaderSize : 0) : r.size;
  out.sizeText = std::to_string(shownSize) + " bytes";
  out.statusText = "Offset: " + Hex6(r.data) + ", Size: " + Hex6(r.size);
  // Every writer, and MelodyBytes, returns early for a record that never reached this line.
  r.shown = true;
  return out;
}

// A fixed slot skips its header. For example, data 0x2000 and size 0x120 give bytes 0x2020 to
// 0x211F. The result is then clamped to the used end.
std::span<const std::uint8_t> MelodyBytes(const FirmwareImage& image, const MelodyRecord& r) {
  if (!r.shown || r.data >= image.usedEnd()) return {};
  std::uint64_t from = r.data;
  std::uint64_t size = r.size;
  if (r.fixedSlot) {
    if (size <= kMelodySlotHeaderSize) return {};
    from += kMelodySlotHeaderSize;
    size -= kMelodySlotHeaderSize;
  }
  if (from >= image.usedEnd()) return {};
  size = std::min(size, image.usedEnd() - from);
  return image.View(from, size).value_or(std::span<const std::uint8_t>{});
}

// An empty span, whether from no data or an unshown record, is refused before any file is created.
Status SaveMelody(const FirmwareImage& image, const MelodyRecord& record, const std::filesystem::path& path) {
  const auto bytes = MelodyBytes(image, record);
  if (bytes.empty()) return Status::Fail("The melody holds no data to save.");
  return WriteFileAtomic(path, bytes);
}

std::string MelodyTempFileName(const MelodyRecord& record) { return record.midi ? "temp.mid" : "temp.mmf"; }

// Tries the strategies in this order: the fixed slot, then in place (when asked and it fits), then
// a moved block through the pointer slot. The first that applies decides the outcome.
MelodyReplaceResult ReplaceMelody(FirmwareImage& image, const MelodyRecord& r, std::span<const std::uint8_t> file,
                                  bool replaceInPlace, Prompter* prompter) {
  MelodyReplaceResult result;
  if (!r.shown) return result;
  if (file.empty()) {
    result.outcome = MelodyReplaceOutcome::EmptyFile;
    return result;
  }
  if (r.fixedSlot) {
    // A slot of size 0x120 holds at most 0x100 bytes of file.
    const std::uint64_t capacity = r.size > kMelodySlotHeaderSize ? r.size - kMelodySlotHeaderSize : 0;
    // A file that does not fit is refused whole: a cut melody would not play.
    if (file.size() >= kMelodySlotFileLimit || file.size() > capacity ||
        !image.InsideUsed(r.data + kMelodySlotHeaderSize, capacity)) {
      result.outcome = MelodyReplaceOutcome::TooLarge;
      return result;
    }
    // The whole capacity is filled with 0xFF first, so a shorter file leaves padding after it
    // rather than old melody bytes.
    image.ImageFill(r.data + kMelodySlotHeaderSize, capacity, 0xFF);
    image.ImageWriteBytes(r.data + kMelodySlotHeaderSize, file);
    image.MarkModified();
    result.outcome = MelodyReplaceOutcome::SlotWritten;
    return result;
  }

  // In place is used only when the room, counted from initialData, covers the file and lies wholly
  // in the used area.
  if (replaceInPlace && r.room >= file.size() && image.InsideUsed(r.initialData, r.room)) {
    // If the data currently lives in a moved block, that block is freed first so the pointer
    // returns to initialData. If freeing fails, the image is left untouched.
    if (r.data != r.initialData && !FreeMovedBlock(image, r.data, SlotKind::DeviceAddress)) {
      result.outcome = MelodyReplaceOutcome::NoSlot;
      return result;
    }
    // The whole room is zeroed, so bytes beyond the new file's end do not keep the old melody.
    image.ImageFill(r.initialData, r.room, 0);
    image.ImageWriteBytes(r.initialData, file);
    image.MarkModified();
    result.outcome = MelodyReplaceOutcome::InPlace;
    return result;
  }
  if (!r.slot) {
    result.outcome = MelodyReplaceOutcome::NoSlot;
    return result;
  }
  // AllocMovedBlock places the file in the free area and redirects the slot. On failure its status
  // message is shown here only when a prompter is given.
  if (const MovedBlockAllocation placed = AllocMovedBlock(image, file, *r.slot, r.data, SlotKind::DeviceAddress);
      !placed) {
    if (prompter) prompter->MessageBox(placed.status.message, "", mb::Ok | mb::IconError);
    result.outcome = MelodyReplaceOutcome::NoSpace;
    return result;
  }
  // The size column is updated only for C100 images below 32 MiB whose table entry has one.
  if (image.modeC100() && image.usedEnd() < 0x2000000 && r.sizeField)
    image.ImageWriteU32(*r.sizeField, static_cast<std::uint32_t>(file.size()));
  image.MarkModified();
  result.outcome = MelodyReplaceOutcome::Moved;
  return result;
}

MelodyReplaceResult ReplaceMelodyFromFile(FirmwareImage& image, const MelodyRecord& record,
                                          const std::filesystem::path& path, bool replaceInPlace, Prompter* prompter) {
  std::string bytes;
  // No melody slot or free area is larger than this.
  if (Status read = ReadWholeFile(path, bytes, 16ull << 20); !read) {
    MelodyReplaceResult refused;
    refused.outcome = MelodyReplaceOutcome::Unreadable;
    refused.message = read.message;
    return refused;
  }
  // bytes outlives the call, so the span stays valid for all of ReplaceMelody.
  return ReplaceMelody(image, record,
                       std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), replaceInPlace,
                       prompter);
}

bool RestoreMelody(FirmwareImage& image, const MelodyRecord& r) {
  if (!r.shown) return false;
  // FreeMovedBlock returns the offset the data returns to, or nothing when the data lies in no
  // moved block.
  const std::optional<std::uint64_t> restored = FreeMovedBlock(image, r.data, SlotKind::DeviceAddress);
  if (!restored) return false;
  // The size column is set from the restored data's length word plus 8, capped to 32 bits. For
  // example, 0x118 gives 0x120.
  if (image.modeC100() && r.sizeField)
    if (auto len = image.ImageReadU32(*restored + 4, true))
      image.ImageWriteU32(*r.sizeField, static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{*len} + 8, 0xFFFFFFFFu)));
  image.MarkModified();
  return true;
}

bool SetFixedSlotTitle(FirmwareImage& image, const MelodyRecord& r, std::string_view phoneText) {
  // Writes at initialData, the slot's own header, and not at data.
  if (!r.shown || !r.fixedSlot || !image.InsideUsed(r.initialData, kMelodySlotHeaderSize)) return false;
  // A 5-byte text becomes 5 bytes followed by 27 bytes of 0xFF. Longer text is cut at 32 bytes.
  std::vector<std::uint8_t> header(kMelodySlotHeaderSize, 0xFF);
  const std::size_t n = std::min<std::size_t>(phoneText.size(), kMelodySlotHeaderSize);
  std::copy_n(phoneText.begin(), n, header.begin());
  image.ImageWriteBytes(r.initialData, header);
  image.MarkModified();
  return true;
}

std::string FixedSlotTitleBytes(const PhoneTextMode& mode, std::string_view text, bool forceUtf8) {
  while (!text.empty() && AnsiToPhoneText(mode, text, false).size() > kMelodySlotHeaderSize) text.remove_suffix(1);
  return AnsiToPhoneText(mode, text, forceUtf8);
}

namespace {

// The record's title string indexes (i, then j), those present.
std::vector<std::int64_t> TitleIndexes(const MelodyRecord& r) {
  std::vector<std::int64_t> out;
  // Without a title language, no index is used even when i or j is present.
  if (r.titleLanguage < 0) return out;
  for (int index : {r.titleIndex, r.titleIndex2})
    if (index >= 0) out.push_back(index);
  return out;
}

}  // namespace

std::string MelodyTitleString(const FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& r) {
  const std::vector<std::int64_t> indexes = TitleIndexes(r);
  if (indexes.empty() || !ctx.main.present()) return {};
  // Only the first present index is read: i, or j when i is absent.
  return GetLangString(image, ctx, r.titleLanguage, indexes.front(), ctx.main.forceUtf);
}

MelodyTitleApplied ApplyMelodyTitle(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& record,
                                    std::string_view text, bool replaceInPlace, Prompter* prompter) {
  MelodyTitleApplied out;
  if (record.fixedSlot) {
    // A fixed slot sets no caption, so the tree keeps its current one.
    SetFixedSlotTitle(image, record, FixedSlotTitleBytes(ctx.mode, text, ctx.main.forceUtf));
    out.written = true;
    return out;
  }
  if (!SetMelodyTitleStrings(image, ctx, record, text, replaceInPlace, prompter)) return out;
  out.written = true;
  // The caption is the typed text with blanks trimmed from both ends. The stored strings receive
  // the text untrimmed.
  out.caption = std::string(Trim(text, TrimSet::Blanks));
  return out;
}

bool SetMelodyTitleStrings(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& r,
                           std::string_view text, bool replaceInPlace, Prompter* prompter) {
  const std::vector<std::int64_t> indexes = TitleIndexes(r);
  if (indexes.empty() || !ctx.main.present()) return false;
  bool all = true;
  for (std::int64_t index : indexes)
    all = SetLangString(image, ctx, r.titleLanguage, index, text, ctx.main.forceUtf, true, replaceInPlace, prompter) &&
          all;
  return all;
}

int RestoreMelodyTitleStrings(FirmwareImage& image, const LangStringContext& ctx, const MelodyRecord& r) {
  if (!ctx.main.present()) return 0;
  int freed = 0;
  // Only strings that EarlierDataOffset places in a moved block are freed. Entries or offsets that
  // cannot be read are skipped.
  for (std::int64_t index : TitleIndexes(r)) {
    const auto entry = LangStringEntry(image, ctx.main, r.titleLanguage, index);
    if (!entry) continue;
    const auto s = StringOffsetAt(image, *entry);
    if (!s || !EarlierDataOffset(image, *s)) continue;
    if (FreeMovedBlock(image, *s, SlotKind::DeviceAddress)) ++freed;
  }
  return freed;
}

int MelodyVolumePosition(std::uint8_t value) {
  // Maps 0..127 to 0..100 with rounding. For example, 64 gives 50.39, which rounds to 50, and 127
  // gives 100. Bytes above 127 are capped at 100, so 255 also gives 100.
  return static_cast<int>(std::min<long>(100, std::lround(value * 100.0 / 127.0)));
}

std::uint8_t MelodyVolumeValue(int position) {
  // The inverse mapping: 50 gives 63.5, which rounds to 64, so 64 survives a round trip. Positions
  // outside 0..100 are clamped first.
  const long v = std::lround(std::clamp(position, 0, 100) * 127.0 / 100.0);
  return static_cast<std::uint8_t>(std::min<long>(127, v));
}

bool SetMelodyVolume(FirmwareImage& image, const MelodyRecord& r, int position) {
  // Nothing is written when SetUpMelody found no volume attribute, or when the byte lies outside
  // the used area.
  if (!r.volumeOffset || !image.InsideUsed(*r.volumeOffset, 1)) return false;
  const std::uint8_t v = MelodyVolumeValue(position);
  image.ImageWriteBytes(*r.volumeOffset, std::span(&v, 1));
  image.MarkModified();
  return true;
}

PlayFileOutcome PlayFile(LibraryMelodyPlayer* player, const std::filesystem::path& file,
                         const PlayFileOptions& options, const std::function<void()>& start,
                         std::function<void()> end) {
  if (!options.available) return PlayFileOutcome::Nothing;
  std::error_code ec;
  // The external player counts only if its path names an existing regular file. The error_code
  // keeps filesystem errors from throwing.
  const bool external = !options.externalPlayer.empty() && std::filesystem::is_regular_file(options.externalPlayer, ec);
  // The library is skipped only when the external player is forced and exists. If the library
  // fails to play, this falls back to the external player. `end` goes to the library, and `start`
  // runs only when the library plays.
  if (!(options.forceExternal && external) && player != nullptr && player->PlayMelodyFile(file, std::move(end))) {
    if (start) start();
    return PlayFileOutcome::Library;
  }
  if (!external) return PlayFileOutcome::Failed;
  // The file is one argument of the started program: nothing in its name is interpreted.
  return SpawnDetached(options.externalPlayer, {file.string()}, options.programFolder) ? PlayFileOutcome::External
                                                                                        : PlayFileOutcome::Failed;
}

MelodyMessage MelodyReplaceMessage(const MelodyReplaceResult& result, std::string_view title,
                                   std::string_view fileName, bool quiet) {
  const std::string file(fileName);
  switch (result.outcome) {
    case MelodyReplaceOutcome::InPlace:
    case MelodyReplaceOutcome::Moved:
    case MelodyReplaceOutcome::SlotWritten:
      // `quiet` silences only the success box; refusals are still reported.
      if (quiet) return {};
      return {mb::IconInformation, "The melody \"" + std::string(title) + "\" was replaced with the file " + file};
    case MelodyReplaceOutcome::EmptyFile:
      return {mb::IconWarning, "The file " + file + " is empty; the melody was not changed."};
    case MelodyReplaceOutcome::TooLarge:
      return {mb::IconWarning, "The file " + file + " does not fit into the melody's slot; the melody was not changed."};
    case MelodyReplaceOutcome::NoSlot:
      return {mb::IconWarning, "The melody has no pointer to redirect and no room in place for " + file + "."};
    case MelodyReplaceOutcome::Unreadable:
      return {mb::IconError, result.message};
    case MelodyReplaceOutcome::NoSpace:  // the free area's own box was shown
    case MelodyReplaceOutcome::NotShown:
      return {};
  }
  // Reached only for a value outside the enumerators.
  return {};
}

PlayFileOutcome PlayShownMelody(const FirmwareImage& image, const MelodyRecord& record,
                                const std::filesystem::path& folder, LibraryMelodyPlayer* player,
                                const PlayFileOptions& options, const std::function<void()>& start,
                                std::function<void()> end) {
  if (!options.available) return PlayFileOutcome::Nothing;
  const auto bytes = MelodyBytes(image, record);
  if (bytes.empty()) return PlayFileOutcome::Failed;
  // The temporary file's name follows the kind, "temp.mid" or "temp.mmf", so both players can tell
  // the format from the extension.
  const std::filesystem::path file = folder / MelodyTempFileName(record);
  if (!WriteFileAtomic(file, bytes)) return PlayFileOutcome::Failed;
  return PlayFile(player, file, options, start, std::move(end));
}

}  // namespace korvan
