/*
 * Gives a result's text in UTF-8: our own failure texts are already UTF-8, and the phone's lines
 * are converted from Windows-1251; keepFailure drops the "ERROR: " prefix.
 */
#include "phonelink/phone_result.h"

#include "platform/cp1251.h"

namespace korvan {

std::string PhoneResult::shown() const { return kind == PhoneOutcome::Failed ? text : Cp1251ToUtf8(text); }

std::string PhoneResult::keepFailure() const {
  if (kind == PhoneOutcome::Failed) return text.substr(std::string_view("ERROR: ").size());
  return "the phone answered " + Cp1251ToUtf8(text);
}

}  // namespace korvan
