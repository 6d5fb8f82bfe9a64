/*
 * Asks the phone each identity question of kIdentityCommands in order through a caller's send
 * function, turns each reply body into the shown text with IdentityValue, and builds the command
 * that sets the phone's clock from a local time.
 */
#include "phonelink/phone_identity.h"

#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace korvan {

std::string IdentityValue(IdentityField field, std::string_view body) {
  if (field == kSoftwareField) {
    // A body without the tag shows nothing; "+SWVER: 1.2" shows "1.2".
    if (body.find("+SWVER") == std::string_view::npos) return {};
    const std::size_t colon = body.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(Trim(body.substr(colon + 1), TrimSet::Controls));
  }
  if (field == kClockField) {
    const std::size_t colon = body.find(':');
    std::string_view value = Trim(colon == std::string_view::npos ? body : body.substr(colon + 1), TrimSet::Controls);
    // One quote is taken from each end, so `+CCLK: "x"` shows x.
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    return std::string(value);
  }
  // Every other field shows the reply body unchanged.
  return std::string(body);
}

PhoneIdentity ReadPhoneIdentity(const std::function<PhoneReply(const std::string&)>& send,
                                const std::function<void(IdentityField, const std::string&)>& shown) {
  PhoneIdentity identity;
  for (int i = 0; i < kIdentityFieldCount; ++i) {
    const auto field = static_cast<IdentityField>(i);
    const PhoneReply reply = send(std::string(kIdentityCommands[static_cast<std::size_t>(i)]));
    // The count includes the question just sent, so a loss on the third leaves answered at 3 with
    // values for the first two.
    identity.answered = i + 1;
    if (reply.unanswered()) {
      identity.linkLost = true;
      break;
    }
    identity.values[static_cast<std::size_t>(i)] = IdentityValue(field, reply.body);
    if (shown) shown(field, identity.values[static_cast<std::size_t>(i)]);
  }
  return identity;
}

LocalClock LocalClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r is the POSIX reentrant form, filling a local `tm` rather than a shared one.
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string ClockCommand(const LocalClock& t) {
  char text[64];
  // The double modulo keeps the year in 0..99 even for a negative year (1999 gives 99), and each
  // field is cut to two digits so the text stays in the buffer.
  std::snprintf(text, sizeof text, "AT+CCLK=\"%02d/%02d/%02d,%02d:%02d:%02d+00\"", ((t.year % 100) + 100) % 100,
                t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

}  // namespace korvan
