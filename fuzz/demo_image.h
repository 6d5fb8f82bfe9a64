// The generated demo firmware (pictures, three languages and an operator list, melodies, key
// bindings, colour themes) that the editor targets work on: made once per byte order and copied
// into a fresh image for every input.
#pragma once

#include <map>
#include <string>

#include "firmgen/firmgen.h"
#include "firmware/description_lines.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"
#include "fuzz_support.h"

namespace korvan::fuzz {

struct DemoImage {
  firmgen::GeneratedFirmware gen;
  DescriptionLines lines;
  ResourceTreeBuild build;
  std::uint64_t capacity = 0;
};

// mode "", "C100" or "D500".
inline const DemoImage& Demo(const std::string& mode) {
  static std::map<std::string, DemoImage> made;
  auto it = made.find(mode);
  if (it != made.end()) return it->second;
  DemoImage d;
  firmgen::FirmwareSpec spec = firmgen::DemoSpec();
  spec.mode = mode;
  spec.baseAddress = 0x10000000;
  spec.freeSize = 0x4000;
  d.gen = firmgen::Generate(spec);
  d.lines = d.gen.descriptionLines;
  d.capacity = std::max<std::uint64_t>(d.gen.freeEnd, d.gen.image.size()) + 0x100;
  FirmwareImage probe;
  FUZZ_CHECK(probe.Allocate(d.capacity).ok);
  probe.ImageWriteBytes(0, std::span<const std::uint8_t>(d.gen.image));
  probe.SetUsedEnd(d.gen.image.size());
  d.build = BuildResourceTree(d.lines, 0, spec.id, probe);
  return made.emplace(mode, std::move(d)).first->second;
}

// A fresh image holding the demo, as an open leaves it.
inline void LoadDemo(const DemoImage& d, FirmwareImage& image) {
  FUZZ_CHECK(image.Allocate(d.capacity).ok);
  image.ImageWriteBytes(0, std::span<const std::uint8_t>(d.gen.image));
  image.SetUsedEnd(d.gen.image.size());
  image.loadedSize = d.gen.image.size();
  image.openKind = ImageOpenKind::Raw;
  ApplyBinSettings(image, d.build.settings, std::nullopt);
  image.MarkSaved();
}

}  // namespace korvan::fuzz
