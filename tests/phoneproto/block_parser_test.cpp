// The protocol's readers fed in every split, and the exact bytes of the commands and blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "phoneproto/at_protocol.h"
#include "phoneproto/block_parser.h"

namespace korvan::at {
namespace {

// The file CRC over the string's bytes, as the headers and the D500 and easy2 blocks carry it.
std::uint32_t Crc(std::string_view s) { return Crc32Of(s.data(), s.size()); }

// Little-endian, low byte first: 5 becomes 05 00 00 00.
std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// How the phone frames its blocks: the fixed-width header "+FSFR: LLLLL,NNNNN," or the line
// "+FSFR: L" (easy2 has its binary header either way), and what follows the data.
struct Framing {
  bool lineHeader = false;
  // Korvan accepts only this trailer; the trailers test varies it for Snapvale.
  std::string trailer = "#OK#\r\n";
};

// The announced size is field 6 and the CRC is field 11. The "#OK#" CR LF end mark follows
// straight after the CRC.
std::string FileHeader(std::size_t size, std::uint32_t crc) {
  return "+FSFR: -1,\"f.bin\",0,0,0," + std::to_string(size) + ",0,0,0,0," + std::to_string(crc) + "#OK#\r\n";
}

// The header of one block of `chunk`, number `n`, CRC included on D500 phones.
std::string BlockHeader(Profile p, const Framing& f, const std::string& chunk, std::size_t n) {
  // The binary header is the tag, then length, block number and CRC as 4 bytes each: 18 bytes in
  // all.
  if (p == Profile::Easy2)
    return "+FSFR:" + Le32(static_cast<std::uint32_t>(chunk.size())) + Le32(static_cast<std::uint32_t>(n)) +
           Le32(Crc(chunk));
  char head[32];
  // The line form carries only the length. The fixed form pads length and number to five places:
  // block 0 of 512 bytes gives "+FSFR:   512,    0,".
  if (f.lineHeader) std::snprintf(head, sizeof head, "+FSFR: %zu\r\n", chunk.size());
  else std::snprintf(head, sizeof head, "+FSFR: %5zu,%5zu,", chunk.size(), n);
  std::string s = head;
  // D500 puts the block CRC, in decimal with a comma, between the header and the data.
  if (p == Profile::D500) s += std::to_string(Crc(chunk)) + ",";
  return s;
}

// What a phone sends for a read of `data` in blocks of `block` bytes, handshakes assumed.
std::string PhoneStream(Profile p, const std::string& data, std::size_t block, std::uint32_t headerCrc,
                        const Framing& f = {}) {
  // The stream opens with the command's echo, ended by CR CR LF.
  std::string s = "AT+FSFR=-1,\"f.bin\"\r\r\n" + FileHeader(data.size(), headerCrc);
  // The last block may be short: 513 bytes in 512-byte blocks give 512 and 1. Empty data gives no
  // blocks at all.
  for (std::size_t at = 0, n = 0; at < data.size(); at += block, ++n) {
    const std::string chunk = data.substr(at, block);
    s += BlockHeader(p, f, chunk, n) + chunk + f.trailer;
  }
  return s + "OK\r\n";
}

// Data that looks like every status and framing text, and NUL bytes.
std::string TrickyData(std::size_t size) {
  // The eight pieces are cycled and the result is cut to size, so a piece may be split at the end.
  const std::string pieces[] = {"#OK#\r\n", "ERROR", "OK\r\n", "+FSFR:", std::string("\0\0", 2), "\r\nOK\r\n",
                                "+CME ERROR: 4\r\n", "x"};
  std::string d;
  for (std::size_t i = 0; d.size() < size; ++i) d += pieces[i % 8];
  d.resize(size);
  // Starts like a status line too.
  if (size >= 4) d.replace(0, 4, "OK\r\n");
  return d;
}

// sent collects the bytes the parser answers with (its handshakes), data collects what reached the
// sink, and result holds the parser's text.
struct ReadRun {
  ReadOutcome outcome;
  std::string result, data, sent;
  std::size_t sinkCalls = 0;
};

// Feeds one chunk per entry in splits, then the rest, which may be empty. With no splits the
// stream goes in whole. The sink always accepts.
ReadRun Read(Profile p, const std::string& stream, const std::vector<std::size_t>& splits,
             ReadVariant variant = ReadVariant::Korvan) {
  ReadRun r;
  FileReadParser parser(p, variant, [&](std::span<const std::uint8_t> b) {
    r.data.append(reinterpret_cast<const char*>(b.data()), b.size());
    ++r.sinkCalls;
    return true;
  });
  std::size_t at = 0;
  for (std::size_t n : splits) {
    parser.Feed(std::string_view(stream).substr(at, n), r.sent);
    at += n;
  }
  parser.Feed(std::string_view(stream).substr(at), r.sent);
  r.outcome = parser.outcome();
  r.result = parser.result();
  return r;
}

// Every reader and framing the phones use: easy2 only for Korvan, both header forms otherwise.
struct Reader {
  ReadVariant variant;
  Profile profile;
  Framing framing;
};
// Korvan gets plain and D500 with both header forms plus easy2, 5 readers. Snapvale gets plain and
// D500 with both forms, 4 readers: 9 in all.
std::vector<Reader> EveryReader() {
  std::vector<Reader> all;
  for (ReadVariant v : {ReadVariant::Korvan, ReadVariant::Snapvale})
    for (Profile p : {Profile::Plain, Profile::D500, Profile::Easy2})
      for (bool line : {false, true}) {
        if (p == Profile::Easy2 && (v == ReadVariant::Snapvale || line)) continue;
        all.push_back({v, p, Framing{line}});
      }
  return all;
}

std::string Describe(const Reader& r) {
  return std::string(r.variant == ReadVariant::Korvan ? "Korvan " : "Snapvale ") +
         (r.profile == Profile::Easy2 ? "easy2" : r.profile == Profile::D500 ? "D500" : "plain") +
         (r.framing.lineHeader ? " line header" : " fixed header");
}

TEST(FileReadParser, OneResultInEverySplitForTrickyData) {
  for (const Reader& reader : EveryReader()) {
    const Profile p = reader.profile;
    for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 4097u}) {
      SCOPED_TRACE(Describe(reader) + " size " + std::to_string(size));
      const std::string data = TrickyData(size);
      const std::size_t block = p == Profile::Easy2 ? 4096 : 512;
      const std::string stream = PhoneStream(p, data, block, Crc(data), reader.framing);
      // One handshake answers the file header and one answers each block. For 513 bytes in
      // 512-byte blocks that is 1 + 2 = 3, for 0 bytes it is 1. Each handshake is 5 bytes.
      const std::size_t handshakes = 1 + (size + block - 1) / block;
      ReadRun whole = Read(p, stream, {}, reader.variant);
      ASSERT_EQ(whole.outcome, ReadOutcome::Ok) << whole.result;
      EXPECT_EQ(whole.data, data);
      EXPECT_EQ(whole.sent.size(), handshakes * 5);

      // A split list of all ones feeds the stream a byte at a time.
      std::vector<std::size_t> bytes(stream.size(), 1);
      ReadRun single = Read(p, stream, bytes, reader.variant);
      EXPECT_EQ(single.outcome, ReadOutcome::Ok);
      EXPECT_EQ(single.data, data);
      EXPECT_EQ(single.sent, whole.sent);

      // Seeding from size and profile makes the random splits the same on every run.
      std::mt19937 rng(static_cast<unsigned>(size) * 7 + static_cast<unsigned>(p));
      for (int round = 0; round < 5; ++round) {
        std::vector<std::size_t> splits;
        for (std::size_t left = stream.size(); left > 0;) {
          // Chunks of 1 to 700 bytes, never more than what is left.
          std::size_t n = std::min<std::size_t>(left, 1 + rng() % 700);
          splits.push_back(n);
          left -= n;
        }
        ReadRun random = Read(p, stream, splits, reader.variant);
        EXPECT_EQ(random.outcome, ReadOutcome::Ok);
        EXPECT_EQ(random.data, data);
      }
    }
  }
}

// A few blocks whose data starts and ends with line ends and digits, cut in two at every byte.
TEST(FileReadParser, ACutAtAnyByteChangesNothing) {
  // The data opens with CR LF and digits and ends in "7,\r", bytes a header reader could take as
  // its own. It is 50 bytes, so the 16-byte blocks are 16, 16, 16 and 2.
  const std::string data = "\r\n12,\r\n" + TrickyData(40) + "7,\r";
  for (const Reader& reader : EveryReader()) {
    SCOPED_TRACE(Describe(reader));
    const std::string stream = PhoneStream(reader.profile, data, 16, Crc(data), reader.framing);
    const ReadRun whole = Read(reader.profile, stream, {}, reader.variant);
    ASSERT_EQ(whole.outcome, ReadOutcome::Ok) << whole.result;
    ASSERT_EQ(whole.data, data);
    // Each cut point splits the stream into exactly two Feeds.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      const ReadRun r = Read(reader.profile, stream, {cut}, reader.variant);
      EXPECT_EQ(r.outcome, ReadOutcome::Ok) << "cut at " << cut << ": " << r.result;
      EXPECT_EQ(r.data, data) << "cut at " << cut;
      EXPECT_EQ(r.sent, whole.sent) << "cut at " << cut;
    }
  }
}

// Block headers no phone sends: each ends the read as a bad reply before any byte is stored,
// however the bytes arrive.
TEST(FileReadParser, HostileBlockHeadersStoreNothing) {
  struct Case {
    const char* what;
    std::string header;  // the whole header text, tag included; D500 phones follow it with "<crc>,"
    const char* result;
  };
  const Case cases[] = {
      {"quoted commas", "+FSFR: 1,\"a,b,", "bad block header"},
      {"quoted length", "+FSFR: \"5\",0,", "bad block header"},
      {"unterminated quote", "+FSFR: 5,\"0,", "bad block header"},
      {"no length", "+FSFR: ,0,", "bad block header"},
      {"empty line", "+FSFR:\r\n", "bad block header"},
      {"no block number", "+FSFR: 5,,", "bad block header"},
      {"text for a number", "+FSFR: 5,x,", "bad block header"},
      {"two numbers in one field", "+FSFR: 5 5,0,", "bad block header"},
      {"CR without LF", "+FSFR: 5\rx", "bad block header"},
      {"overlong number", "+FSFR: " + std::string(30, '0') + "5,0,", "bad block header"},
      {"negative length", "+FSFR:    -5,    0,", "bad block length"},
      {"negative length line", "+FSFR: -1\r\n", "bad block length"},
      {"huge length", "+FSFR: 99999999999999999999,0,", "bad block length"},
      {"length that wraps 64 bits", "+FSFR: 18446744073709551620,0,", "bad block length"},
      {"beyond the announced size", "+FSFR: 101,0,", "bad block length"},
      {"beyond the announced size, line", "+FSFR: 101\r\n", "bad block length"},
  };
  // The file header announces 100 bytes, so a block length of 101 exceeds it.
  const std::string data(100, 'd');
  for (ReadVariant v : {ReadVariant::Korvan, ReadVariant::Snapvale})
    for (Profile p : {Profile::Plain, Profile::D500})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (p == Profile::D500 ? " D500" : " plain") +
                     (v == ReadVariant::Korvan ? " Korvan" : " Snapvale"));
        // This echo has a single CR before LF.
        std::string stream = "AT+FSFR=-1,\"f.bin\"\r\n" + FileHeader(data.size(), Crc(data)) + c.header;
        if (p == Profile::D500) stream += std::to_string(Crc(data)) + ",";
        stream += data + "#OK#\r\nOK\r\n";
        // The same checks run with the whole stream and a byte at a time.
        for (const ReadRun& r : {Read(p, stream, {}, v), Read(p, stream, std::vector<std::size_t>(stream.size(), 1), v)}) {
          EXPECT_EQ(r.outcome, ReadOutcome::BadReply) << r.result;
          EXPECT_EQ(r.result, c.result);
          EXPECT_EQ(r.sinkCalls, 0u);
          // The file header was answered, then the block header was rejected before any answer or
          // store.
          EXPECT_EQ(r.sent, "##>\r\n");  // the file header's answer only
        }
      }
  // The CRC of a D500 block must be a number too.
  for (const char* header : {"+FSFR: 100,0,x,", "+FSFR: 100,0,,", "+FSFR: 100\r\n\"7\","}) {
    const std::string stream = FileHeader(data.size(), 0) + header + data + "#OK#\r\nOK\r\n";
    for (ReadVariant v : {ReadVariant::Korvan, ReadVariant::Snapvale}) {
      const ReadRun r = Read(Profile::D500, stream, {}, v);
      EXPECT_EQ(r.outcome, ReadOutcome::BadReply) << header;
      EXPECT_EQ(r.sinkCalls, 0u) << header;
    }
  }
}

// Korvan takes a block only with its "#OK#" CR LF; Snapvale takes any non-empty line after the
// data (empty lines before it are skipped) and answers at its first line end.
TEST(FileReadParser, TrailersByProgram) {
  // 700 bytes in 512-byte blocks: 512 and 188.
  const std::string data = TrickyData(700);
  struct Case {
    std::string trailer;
    bool snapvaleTakes;
  };
  const Case cases[] = {
      {"#OK#\r\n", true}, {"END\r\n", true}, {"\r\n\r\nEND\r\n", true}, {"#OK#\n", true},
      {std::string(17, 'e') + "\r\n", false},  // longer than a trailer line can be
  };
  for (const Case& c : cases)
    for (Profile p : {Profile::Plain, Profile::D500})
      for (bool line : {false, true}) {
        SCOPED_TRACE(c.trailer + (line ? " line header" : " fixed header"));
        const std::string stream = PhoneStream(p, data, 512, Crc(data), Framing{line, c.trailer});
        const ReadRun s = Read(p, stream, std::vector<std::size_t>(stream.size(), 1), ReadVariant::Snapvale);
        EXPECT_EQ(s.outcome, c.snapvaleTakes ? ReadOutcome::Ok : ReadOutcome::BadReply) << s.result;
        if (c.snapvaleTakes) {
          EXPECT_EQ(s.data, data);
        }
        const ReadRun k = Read(p, stream, {}, ReadVariant::Korvan);
        // Korvan wants the exact trailer: even "#OK#\n", which Snapvale takes, is rejected.
        EXPECT_EQ(k.outcome, c.trailer == "#OK#\r\n" ? ReadOutcome::Ok : ReadOutcome::BadReply) << k.result;
      }
}

TEST(FileReadParser, FaultsAreFailures) {
  const std::string data = TrickyData(1000);
  struct Case {
    const char* what;
    Profile profile;
    std::string stream;
    ReadOutcome want;
  };
  // A byte inside block 0: before the end mark that follows the header's.
  auto inBlock0 = [](const std::string& s) { return s.find("#OK#\r\n+FSFR:", s.find("#OK#\r\n") + 1) - 3; };
  std::string flipped = PhoneStream(Profile::Plain, data, 512, Crc(data));
  // XOR with 0x55 changes that one byte, so the CRC no longer matches.
  flipped[inBlock0(flipped)] ^= 0x55;
  std::string d500Flip = PhoneStream(Profile::D500, data, 512, 0);
  d500Flip[inBlock0(d500Flip)] ^= 0x55;
  std::string longBlock = PhoneStream(Profile::Plain, data, 512, Crc(data));
  // The first block header's 12 characters now announce 2000 bytes, more than the 1000 left.
  longBlock.replace(longBlock.find("+FSFR:   512"), 12, "+FSFR:  2000");
  std::string negative = PhoneStream(Profile::Plain, data, 512, Crc(data));
  negative.replace(negative.find("+FSFR:   512"), 12, "+FSFR:    -5");
  std::string shortFile = PhoneStream(Profile::Plain, data, 512, Crc(data));
  // The announced size becomes 1001, so the data ends one byte short.
  shortFile.replace(shortFile.find(",1000,"), 6, ",1001,");
  std::string noTrailer = PhoneStream(Profile::Easy2, data, 4096, 0);
  // With 1000 bytes there is a single easy2 block. Its "#OK#" before the final OK becomes "#OX#".
  noTrailer.replace(noTrailer.find("#OK#\r\nOK"), 4, "#OX#");
  // An announced size this large with no data after it.
  std::string huge = "+FSFR: -1,\"f\",0,0,0,99999999999,0#OK#\r\n";
  std::string midError = PhoneStream(Profile::Plain, data, 512, Crc(data));
  // Cut just before the header of block 1 (1000 − 512 = 488 bytes), with ERROR in its place.
  midError = midError.substr(0, midError.find("+FSFR:   488")) + "ERROR\r\n";
  const Case cases[] = {
      {"flipped byte, plain", Profile::Plain, flipped, ReadOutcome::CrcMismatch},
      {"flipped byte, D500", Profile::D500, d500Flip, ReadOutcome::CrcMismatch},
      {"block longer than the rest", Profile::Plain, longBlock, ReadOutcome::BadReply},
      {"negative length", Profile::Plain, negative, ReadOutcome::BadReply},
      {"fewer bytes than announced", Profile::Plain, shortFile, ReadOutcome::SizeMismatch},
      {"missing block end", Profile::Easy2, noTrailer, ReadOutcome::BadReply},
      {"absurd size", Profile::Plain, huge, ReadOutcome::TooLarge},
      {"ERROR between blocks", Profile::Plain, midError, ReadOutcome::PhoneError},
      {"CME error", Profile::Plain, "AT+FSFR=-1,\"ERROR.txt\"\r\n+CME ERROR: 2000\r\n", ReadOutcome::PhoneError},
      {"OK without header", Profile::Plain, "OK\r\n", ReadOutcome::SizeMismatch},
      {"size that wraps 64 bits", Profile::Plain, "+FSFR: -1,\"f\",0,0,0,18446744073709551620,0#OK#\r\n",
       ReadOutcome::TooLarge},
  };
  for (const Case& c : cases) {
    ReadRun r = Read(c.profile, c.stream, {});
    EXPECT_EQ(r.outcome, c.want) << c.what << ": " << r.result;
  }
  // cases[8] is the CME case; the result carries the phone's status line.
  EXPECT_EQ(Read(Profile::Plain, cases[8].stream, {}).result, "+CME ERROR: 2000");
}

// Data that cannot be stored stops the read at once: the block is not answered and nothing
// that follows is taken.
TEST(FileReadParser, ASinkFailureEndsTheRead) {
  // 1500 bytes in 512-byte blocks: 512, 512 and 476.
  const std::string data = TrickyData(1500);
  for (Profile p : {Profile::Plain, Profile::D500, Profile::Easy2}) {
    const std::size_t block = 512;
    const std::string stream = PhoneStream(p, data, block, Crc(data));
    for (std::size_t step : {std::size_t(1), stream.size()}) {
      std::size_t stored = 0;
      int calls = 0;
      FileReadParser parser(p, ReadVariant::Korvan, [&](std::span<const std::uint8_t> b) {
        // Accepts at most 612 bytes: block 0 fits, and block 1 fails once it would go past the
        // limit.
        if (stored + b.size() > block + 100) return false;  // the disk fills inside block 1
        stored += b.size();
        ++calls;
        return true;
      });
      std::string sent;
      for (std::size_t at = 0; at < stream.size(); at += step) parser.Feed(std::string_view(stream).substr(at, step), sent);
      EXPECT_EQ(parser.outcome(), ReadOutcome::SinkFailed);
      // Bytes the sink refused are not counted as received.
      EXPECT_EQ(parser.received(), stored);
      EXPECT_LE(stored, block + 100);
      // Block 1 is never answered.
      EXPECT_EQ(sent, "##>\r\n##>\r\n");  // the header's and block 0's
    }
  }
}

TEST(ReplyCollector, EchoHandshakeAndFinalLinesInAnySplit) {
  const std::string stream =
      "AT+FSDL=\"/a\"\r\r\n+FSDL: 0,\"x.jpg\",0,0,0,0,12#OK#\r\n+FSDL: 1,\"ERROR.txt\",0,0,0,0,5\r\nOK\r\njunk\r\n";
  for (std::size_t step : {stream.size(), std::size_t(1), std::size_t(3)}) {
    // Given the command text so the collector can tell its echo from the body.
    ReplyCollector c("AT+FSDL=\"/a\"");
    std::string sent;
    for (std::size_t at = 0; at < stream.size(); at += step) c.Feed(std::string_view(stream).substr(at, step), sent);
    ASSERT_TRUE(c.done());
    AtReply r = c.Finish("TIMEOUT");
    EXPECT_EQ(r.status, "OK");
    EXPECT_EQ(sent, "##>\r\n");
    // Body lines are joined with CR LF, with none after the last.
    EXPECT_EQ(r.body, "+FSDL: 0,\"x.jpg\",0,0,0,0,12\r\n+FSDL: 1,\"ERROR.txt\",0,0,0,0,5");
  }
  for (const char* fin : {"ERROR", "+CME ERROR: 7"}) {
    ReplyCollector c("ATZ");
    std::string sent;
    // ERROR and a CME error both end the reply, and the status is that line as received.
    c.Feed(std::string("ATZ\r\n") + fin + "\r\n", sent);
    EXPECT_TRUE(c.done());
    EXPECT_EQ(c.Finish("TIMEOUT").status, fin);
  }
  ReplyCollector silent("ATZ");
  std::string sent;
  silent.Feed("ATZ\r\n", sent);
  EXPECT_FALSE(silent.done());
  // Finish's argument becomes the status when no final line arrived.
  EXPECT_EQ(silent.Finish("TIMEOUT").status, "TIMEOUT");
}

TEST(Protocol, FieldsNumbersAndCme) {
  // Spaces around fields are trimmed, quotes are stripped, commas inside quotes are kept, and a
  // trailing comma gives an empty fifth field.
  const auto f = SplitFields(" 3 ,\"a, b\" , \"c\",-12x,");
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0], "3");
  EXPECT_EQ(f[1], "a, b");
  EXPECT_EQ(f[2], "c");
  // Takes the sign and leading digits and stops at "x".
  EXPECT_EQ(LeadingNumber(f[3]), -12);
  EXPECT_EQ(f[4], "");
  // Fields count from 0 after the tag: 0, "name,1", 42405, 0, 0, 0, 77, so index 6 is 77.
  EXPECT_EQ(ResponseField("+FSDL: 0,\"name,1\",42405,0,0,0,77", 6), "77");
  std::uint32_t crc = 0;
  ASSERT_TRUE(ParseCrc("4294967295", crc));
  EXPECT_EQ(crc, 0xFFFFFFFFu);
  ASSERT_TRUE(ParseCrc("4294967296", crc));  // modulo 2^32
  EXPECT_EQ(crc, 0u);
  // Digits beyond the cap stay at the cap instead of wrapping round.
  EXPECT_EQ(LeadingNumber("18446744073709551620"), std::int64_t{1} << 62);
  EXPECT_EQ(LeadingNumber("-99999999999999999999999"), -(std::int64_t{1} << 62));
  // 2^62 − 1 is still below the cap and is kept exactly.
  EXPECT_EQ(LeadingNumber("4611686018427387903"), (std::int64_t{1} << 62) - 1);
  // Takes the code after the CME prefix; a plain ERROR gives -1.
  EXPECT_EQ(CmeError::From("+CME ERROR: 2007").code, 2007);
  EXPECT_EQ(CmeError::From("ERROR").code, -1);
}

TEST(Protocol, ExactCommandBytes) {
  // The name's byte is turned into a two-byte sequence, and CommandLine adds CR LF.
  EXPECT_EQ(CommandLine(FsfrCommand("\xc0.txt")), "AT+FSFR=-1,\"\xd0\x90.txt\"\r\n");
  // A quote in the name becomes an underscore.
  EXPECT_EQ(FsfeCommand("a\"b"), "AT+FSFE=-1,\"a_b\"");
  EXPECT_EQ(PathCommand("AT+FSCD", "/Sounds"), "AT+FSCD=\"/Sounds\"");
  const StampTime t{2026, 3, 4, 5, 6, 7};
  // 0xF0000001 is written in decimal as 4026531841.
  EXPECT_EQ(FsfwCommand(Profile::Plain, "a.bin", 10, 0xF0000001u, t),
            "AT+FSFW=-1,\"a.bin\",407,\" \",10,4026531841");
  EXPECT_EQ(FsfwCommand(Profile::D500, "a.bin", 0, 0, t), "AT+FSFW=-1,\"a.bin\",407,\" \",0,0");
  // Easy2 puts a kind code from the extension where plain has 407, gives the stamp three times as
  // "YYYY:MM:DD hh:mm:ss", then ends with 0,0.
  EXPECT_EQ(FsfwCommand(Profile::Easy2, "Song.MP3", 9, 0, t),
            "AT+FSFW=-1,\"Song.MP3\",304,\" \",9,\"2026:03:04 05:06:07\",\"2026:03:04 05:06:07\","
            "\"2026:03:04 05:06:07\",0,0");
  struct Kind {
    const char* name;
    int code;
  };
  // Extensions match regardless of case, jpeg and jpg share a code, and names with an unknown
  // extension or none get 407.
  for (const Kind& k : {Kind{"a.mmf", 311}, {"a.MID", 306}, {"a.3gp", 410}, {"a.mp4", 400}, {"a.gif", 120},
                        {"a.jpeg", 106}, {"a.jpg", 106}, {"a.jad", 407}, {"noext", 407}})
    EXPECT_EQ(Easy2KindCode(k.name), k.code) << k.name;
}

TEST(Protocol, WriteFramingsFieldByField) {
  const std::string data = "hello";
  const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  // The block number does not appear in plain or D500 framing; D500 only puts the CRC and a comma
  // before the data.
  EXPECT_EQ(FrameWriteBlock(Profile::Plain, bytes, 3), "hello");
  EXPECT_EQ(FrameWriteBlock(Profile::D500, bytes, 3), std::to_string(Crc(data)) + ",hello");
  const std::string e = FrameWriteBlock(Profile::Easy2, bytes, 2);
  // An 18-byte binary header, 5 data bytes and the 6-byte "#OK#" CR LF trailer.
  ASSERT_EQ(e.size(), 18u + 5 + 6);
  EXPECT_EQ(e.substr(0, 6), "+FSFW:");
  EXPECT_EQ(e.substr(6, 4), Le32(5));
  EXPECT_EQ(e.substr(10, 4), Le32(2));
  EXPECT_EQ(e.substr(14, 4), Le32(Crc(data)));
  EXPECT_EQ(e.substr(18), "hello#OK#\r\n");
  EXPECT_EQ(WriteChunkSize(Profile::D500), 501u);
  EXPECT_EQ(WriteChunkSize(Profile::Easy2), 4096u);
  EXPECT_EQ(ClassifyWriteLine("> "), WriteLine::Prompt);
  EXPECT_EQ(ClassifyWriteLine("##>"), WriteLine::Prompt);
  // The echo of a write command is ignored even when it contains ERROR.
  EXPECT_EQ(ClassifyWriteLine("AT+FSFW=-1,\"ERROR\""), WriteLine::Ignore);
  EXPECT_EQ(ClassifyWriteLine("+CME ERROR: 4"), WriteLine::Error);
  EXPECT_EQ(ClassifyWriteLine("hello"), WriteLine::Other);
}

}  // namespace
}  // namespace korvan::at
