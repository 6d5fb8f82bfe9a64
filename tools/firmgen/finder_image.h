// A firmware that no description knows, for the demo folder and its road test: a "D500" image
// (little-endian words, based at 0x10000000) in which each resource finder finds its table by the
// patterns and pointer chains it follows, so that a new description, or the firmware menu's
// finders one by one, describe all of it. It also holds another firmware's raw pictures, which
// the picture porting finds by their bytes. Nothing in it comes from a phone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmgen/firmgen.h"

namespace korvan::firmgen {

struct FinderImage {
  std::string id = "DMON500";
  std::string fileName = "dmon500.bin";  // its stem is the id, as the definition dialog guesses it
  std::string mode = "D500";
  std::uint32_t baseAddress = 0x10000000;
  std::uint32_t idOffset = 0x100;
  std::vector<std::uint8_t> image;

  // Where the finders find what: image offsets and counts as the elements they write name them.
  struct Icons {
    std::uint32_t big = 0, small = 0, group = 0;
    std::uint32_t count = 0, groupCount = 0;
  } icons;
  struct Table {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
  };
  Table pictureTable;  // 8-byte records of "09" pictures
  struct Header {
    std::uint32_t pixels = 0;
    int width = 0, height = 0, bpp = 0;
  };
  std::vector<Header> headers;  // 24-byte picture headers, in image order
  struct Ported {
    std::string title;
    std::uint32_t from = 0, to = 0;  // the picture's offset in the other firmware and here
  };
  std::vector<Ported> ported;
  Table melodies;  // u32 device addresses of SMAF and MIDI files
  struct Fonts {
    std::uint32_t table = 0, heights = 0;
    std::uint32_t count = 0;  // fonts the table describes (one less than its entries)
  } fonts;
  struct Languages {
    std::uint32_t main = 0, second = 0;
    std::vector<std::string> names;  // as the name records give them
    std::uint32_t strings = 0;       // per language in the first pass
    std::uint32_t stringCount = 0;   // where the u32 count of strings lies (menus' `langcnt`)
  } languages;
  Table operators;  // 16-byte records, the name pointer first
  struct Captions {
    std::string bigIcons;    // the `lang` rule the captions finder writes on the big icons
    std::string groupIcons;  // and on the group icons
  } captions;
  struct Menus {
    std::uint32_t main = 0, second = 0, third = 0, fourth = 0, fifth = 0;
    std::string keys;  // the slots, as the menus finder names them
  } menus;
};

// The image, with the raw pictures of `portFrom`'s "Raw pictures" group copied into it.
FinderImage GenerateFinderImage(const GeneratedFirmware& portFrom);

}  // namespace korvan::firmgen
