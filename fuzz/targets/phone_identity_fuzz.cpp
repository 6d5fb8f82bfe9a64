// The phone's identity: the seven questions' replies collected as the file manager collects a
// single command's reply (at::ReplyCollector) and turned into the texts shown
// (ReadPhoneIdentity). Input: +0 flags (bit k: reply k that never ends is a lost line, else a
// time-out), +1 the split lengths (SplitLengths), then for each reply a u16 length and its bytes.
// A reply reads the same fed whole, byte by byte and in the chosen pieces (status, body, lines
// and the handshakes sent); its body is trimmed. The sequence asks until the first reply that
// never ended and then stops with the link lost; every asked field is shown once with its value;
// the software version is empty unless the reply names it; the plain fields show the body.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "phonelink/phone_identity.h"
#include "phoneproto/block_parser.h"
#include "platform/text.h"

using namespace korvan;
using namespace korvan::fuzz;

namespace {

struct Collected {
  at::AtReply reply;
  std::string toSend;
  bool done = false;
};

template <typename Next>
Collected Collect(const std::string& command, std::string_view stream, std::string_view unfinished, Next next) {
  at::ReplyCollector c(command);
  Collected out;
  for (std::size_t at = 0; at < stream.size() && !c.done();) {
    const std::size_t n = std::min(next(), stream.size() - at);
    c.Feed(stream.substr(at, n), out.toSend);
    at += n;
  }
  out.done = c.done();
  out.reply = c.Finish(unfinished);
  return out;
}

bool Same(const Collected& a, const Collected& b) {
  return a.done == b.done && a.toSend == b.toSend && a.reply.status == b.reply.status && a.reply.body == b.reply.body &&
         a.reply.lines == b.reply.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.U8();
  const std::vector<std::size_t> splits = SplitLengths(in, 64);
  std::vector<std::vector<std::uint8_t>> streams;
  for (int i = 0; i < kIdentityFieldCount; ++i) streams.push_back(Copy(in.Take(in.U16())));

  std::vector<Collected> replies;
  for (int i = 0; i < kIdentityFieldCount; ++i) {
    const std::string command(kIdentityCommands[static_cast<std::size_t>(i)]);
    const std::string_view stream = AsText(streams[static_cast<std::size_t>(i)]);
    const std::string_view unfinished = (flags >> i & 1) ? "DISCONNECT" : "TIMEOUT";
    const Collected whole = Collect(command, stream, unfinished, [] { return std::size_t(-1); });
    const Collected bytewise = Collect(command, stream, unfinished, [] { return std::size_t(1); });
    std::size_t k = 0;
    const Collected pieces = Collect(command, stream, unfinished, [&] { return splits[k++ % splits.size()]; });
    FUZZ_CHECK(Same(whole, bytewise) && Same(whole, pieces));
    FUZZ_CHECK(Trim(whole.reply.body, TrimSet::Controls) == whole.reply.body);
    FUZZ_CHECK(whole.done == (whole.reply.status != unfinished));
    replies.push_back(whole);
  }

  std::vector<std::string> asked;
  std::vector<std::pair<int, std::string>> shown;
  const PhoneIdentity id = ReadPhoneIdentity(
      [&](const std::string& command) {
        asked.push_back(command);
        const Collected& c = replies[asked.size() - 1];
        PhoneReply reply;
        if (!c.done)
          static_cast<PhoneResult&>(reply) =
              c.reply.status == "DISCONNECT" ? PhoneResult::Disconnect() : PhoneResult::Timeout();
        else
          static_cast<PhoneResult&>(reply) = c.reply.ok() ? PhoneResult::Ok() : PhoneResult::PhoneError(c.reply.status);
        reply.body = c.reply.body;
        return reply;
      },
      [&](IdentityField field, const std::string& value) { shown.emplace_back(field, value); });
  int firstLost = kIdentityFieldCount;
  for (int i = 0; i < kIdentityFieldCount && firstLost == kIdentityFieldCount; ++i)
    if (!replies[static_cast<std::size_t>(i)].done) firstLost = i;
  FUZZ_CHECK(id.linkLost == (firstLost < kIdentityFieldCount));
  FUZZ_CHECK(id.answered == std::min(firstLost + 1, static_cast<int>(kIdentityFieldCount)));
  FUZZ_CHECK(asked.size() == static_cast<std::size_t>(id.answered));
  for (std::size_t i = 0; i < asked.size(); ++i) FUZZ_CHECK(asked[i] == kIdentityCommands[i]);
  FUZZ_CHECK(shown.size() == static_cast<std::size_t>(firstLost));
  for (std::size_t i = 0; i < shown.size(); ++i) FUZZ_CHECK(shown[i].first == static_cast<int>(i) && shown[i].second == id.values[i]);
  for (int i = 0; i < kIdentityFieldCount; ++i) {
    const std::string& value = id.values[static_cast<std::size_t>(i)];
    const std::string& body = replies[static_cast<std::size_t>(i)].reply.body;
    if (i >= firstLost) {
      FUZZ_CHECK(value.empty());
      continue;
    }
    if (i == kSoftwareField && body.find("+SWVER") == std::string::npos) FUZZ_CHECK(value.empty());
    if (i != kSoftwareField && i != kClockField) FUZZ_CHECK(value == body);
    FUZZ_CHECK(value.size() <= body.size());
  }
  return 0;
}
