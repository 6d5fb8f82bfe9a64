// The phone's identity texts and its clock: the seven questions asked in order, how each answer
// becomes the text shown, and the command that sets the clock to a given local time.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "phonelink/phone_result.h"

namespace korvan {

enum IdentityField : int {
  kMakerField,
  kModelField,
  kSoftwareField,
  kRevisionField,
  kSerialField,
  kSubscriberField,
  kClockField,
  kIdentityFieldCount,
};

// The commands in the order they are sent, one per field.
inline constexpr std::array<std::string_view, kIdentityFieldCount> kIdentityCommands = {
    "AT+CGMI", "AT+CGMM", "AT+SWVER", "AT+CGMR", "AT+CGSN", "AT+CIMI", "AT+CCLK?"};

// The text a field shows for a reply body: the software version is the text after the first
// ":" of a "+SWVER" answer (empty without the tag); the clock is the text after the first ":"
// (all of it without one), trimmed, less one trailing and one leading double quote.
std::string IdentityValue(IdentityField field, std::string_view body);

struct PhoneIdentity {
  std::array<std::string, kIdentityFieldCount> values;
  int answered = 0;       // fields asked before the sequence ended
  bool linkLost = false;  // a question went unanswered (time-out or lost line): the rest were not asked
};

// Asks the seven questions through `send`; each value goes to `shown` as soon as it is known.
// The first unanswered question ends the sequence.
PhoneIdentity ReadPhoneIdentity(const std::function<PhoneReply(const std::string&)>& send,
                                const std::function<void(IdentityField, const std::string&)>& shown);

// A local calendar time.
struct LocalClock {
  int year = 2000;  // four digits
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalClock LocalClockNow();

// AT+CCLK="yy/MM/dd,HH:mm:ss+00": the phone's clock set to `time`, the zone always +00.
std::string ClockCommand(const LocalClock& time);

}  // namespace korvan
