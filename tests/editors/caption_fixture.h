// A main language table whose strings hold the phone's menu texts, and a description with the
// tables the caption finder writes to, for the caption tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

namespace korvan::testing {

using Strings = std::map<int, std::string>;

inline constexpr std::uint32_t kCaptionBase = 0x10000000;

// Two languages of a main table at 0x1000: string tables at 0x2000 and 0x5000, texts from 0x8000.
// Strings not given have a zero entry.
inline FirmwareImage StringsImage(const std::string& mode, const Strings& lang0, const Strings& lang1) {
  FirmwareImage image;
  EXPECT_TRUE(image.Allocate(0x20000).ok);
  image.SetUsedEnd(0x20000);
  image.firmwareId = "DMOA100";
  image.mode = mode;
  image.baseAddress = kCaptionBase;
  image.openKind = ImageOpenKind::Raw;
  const std::uint64_t tables[] = {0x2000, 0x5000};
  const Strings* texts[] = {&lang0, &lang1};
  std::uint64_t at = 0x8000;
  for (int l = 0; l < 2; ++l) {
    image.ImageWriteU32(0x1000 + 4 * l, kCaptionBase + static_cast<std::uint32_t>(tables[l]));
    for (const auto& [index, text] : *texts[l]) {
      const std::uint64_t slot = static_cast<std::uint64_t>(index) + (image.littleEndian() ? 0 : 1);
      image.ImageWriteU32(tables[l] + 4 * slot, kCaptionBase + static_cast<std::uint32_t>(at));
      image.ImageWriteBytes(at, text + std::string(1, '\0'));
      at += text.size() + 1;
    }
  }
  return image;
}

// The phone's strings in the current language (1); language 0 holds decoys.
inline Strings PhoneStrings() {
  return {{10, "Bell 2 Classic"}, {11, "Bell"},
          {30, "Bell 2 Soft"},     {50, "Bell 2"},
          {20, "Call Records"},    {21, "Call Record"},
          {60, "Arabesque"},       {90, "Arabesque 2"},
          {100, "Call Records"},   {101, "Network Services"},
          {102, "Sound Settings"}, {103, "Messages"},
          {104, "Fun Box"},        {200, "Missed Calls"},
          {201, "Received Calls"}, {300, "Call Diverting"},
          {400, "Ring Tone"},      {500, "Text Messages"},
          {600, "WAP Browser"},    {699, "Family"},
          {700, "Friends"},        {701, "Colleague"}};
}
inline Strings DecoyStrings() {
  return {{5, "Bell 2"}, {6, "Bell 2"}, {7, "Friends"}, {8, "Arabesque"}, {9, "Arabesque"}};
}

inline ResourceTreeAnchors MainTable() {
  ResourceTreeAnchors a;
  a.langPointerTable = 0x1000;
  a.currentLanguage = 1;
  return a;
}

// A description with the tables the captions go to: `bigReclen` is the big icons' reclen
// attribute as written ("" for none).
inline DescriptionLines CaptionLines(const std::string& bigReclen) {
  DescriptionLines l = {
      "<bin id=\"DMOA100\" deflang=\"1\">",
      " <langtable title=\"Languages\" type=\"main\" ofs=\"0x001000\">",
      "  <lang index=\"0\" title=\"One\">",
      "  <lang index=\"1\" title=\"Two\">",
      " </langtable>",
      " <group title=\"Main menu icons\">",
      std::string("  <iconstable title=\"Big icons\" type=\"bigicons\"") +
          (bigReclen.empty() ? "" : " reclen=\"" + bigReclen + "\"") + " count=\"81\">",
      "  <iconstable title=\"Group icons\" type=\"groupicons\" count=\"6\">",
      " </group>",
      " <mmftable title=\"Melodies\">",
      "  <mmf title=\"Bell 1\">"};
  for (int k = 0; k < 12; ++k) l.push_back("  <mmf title=\"" + std::string(k == 0 ? "Bell 2" : "Tune") + "\">");
  l.push_back(" </mmftable>");
  l.push_back(" <keybind title=\"Keys\">");
  l.push_back(" <keybind title=\"More keys\">");
  l.push_back("</bin>");
  return l;
}

}  // namespace korvan::testing
