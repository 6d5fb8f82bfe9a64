/*
 * Keeps one handler per integer tag in an ordered map. A second registration of a tag is refused
 * and its tag remembered, so Check can report it beside wanted tags that never got a handler, and
 * Text joins both lists into one line.
 */
#include "core/command_table.h"

namespace korvan {

namespace {

std::string TagList(const std::vector<int>& tags) {
  std::string text;
  // Joins the tags with ", ", so {3, 7} gives "3, 7" and an empty list gives "".
  for (int tag : tags) text += (text.empty() ? "" : ", ") + std::to_string(tag);
  return text;
}

}  // namespace

std::string CommandCheck::Text() const {
  std::string text;
  if (!missing.empty()) text += "commands without a handler: " + TagList(missing);
  if (!duplicates.empty()) text += (text.empty() ? "" : "; ") + std::string("commands registered twice: ") + TagList(duplicates);
  return text;
}

bool CommandTable::Register(int tag, Handler handler) {
  if (!handler) return false;
  if (Has(tag)) {
    // The refusal stays listed even if the tag is later unregistered.
    refused_.push_back(tag);
    return false;
  }
  handlers_.emplace(tag, std::move(handler));
  return true;
}

void CommandTable::Unregister(int tag) { handlers_.erase(tag); }

bool CommandTable::Run(int tag) const {
  const auto it = handlers_.find(tag);
  if (it == handlers_.end()) return false;
  // A copy: the handler may register or unregister commands while it runs.
  const Handler handler = it->second;
  handler();
  return true;
}

CommandCheck CommandTable::Check(const std::vector<int>& wanted) const {
  CommandCheck check;
  for (int tag : wanted)
    if (!Has(tag)) check.missing.push_back(tag);
  check.duplicates = refused_;
  return check;
}

}  // namespace korvan
