// Synthetic images with language tables for the string and caption tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmgen/firmgen.h"
#include "firmware/firmware_image.h"
#include "firmware/resource_tree.h"

namespace korvan::testing {

// Bundles the generator output, the image loaded from it, the description lines and the tree built
// from them, so tests can look nodes up by caption.
struct LangImage {
  firmgen::GeneratedFirmware gen;
  FirmwareImage image;
  DescriptionLines lines;
  ResourceTreeBuild build;

  ResourceNodeId FindNode(std::string_view caption) const {
    // A linear search that returns the first node with the caption, or kNoNode when none has it.
    for (std::size_t i = 0; i < build.tree.nodes.size(); ++i) {
      if (build.tree.nodes[i].caption == caption) return static_cast<ResourceNodeId>(i);
    }
    return kNoNode;
  }
  const ResourceNodeData& Data(std::string_view caption) const {
    // Indexes with FindNode's result directly, so the caption must exist in the tree.
    return build.tree.nodes[static_cast<std::size_t>(FindNode(caption))].data;
  }
  std::vector<std::uint8_t> Bytes() const {
    auto used = image.usedBytes();
    return {used.begin(), used.end()};
  }
};

inline firmgen::LanguageTablesSpec Languages(std::uint32_t strings, std::uint32_t listEntries = 0) {
  firmgen::LanguageTablesSpec s;
  s.languages = {"English", "Russian", "Third"};
  s.strings = strings;
  s.listEntries = listEntries;
  return s;
}

// Builds the image of `mode` with the tables, reads it as an open would (tree, bin settings).
// `extraLines` go before "</bin>".
inline LangImage MakeLangImage(const std::string& mode, firmgen::LanguageTablesSpec spec,
                               std::uint32_t freeSize = 0x10000, const std::vector<std::string>& extraLines = {}) {
  LangImage t;
  firmgen::FirmwareSpec s;
  s.id = "DMOL100";
  s.mode = mode;
  s.baseAddress = 0x10000000;
  s.freeSize = freeSize;
  s.pictures.clear();
  s.tablePictures.clear();
  s.languages = std::move(spec);
  t.gen = firmgen::Generate(s);
  // The capacity covers the generator's freeEnd as well as the image, plus 0x100, so writes into
  // the free space past the used end fit.
  EXPECT_TRUE(t.image.Allocate(std::max<std::uint64_t>(t.gen.freeEnd, t.gen.image.size()) + 0x100).ok);
  t.image.ImageWriteBytes(0, t.gen.image);
  t.image.SetUsedEnd(t.gen.image.size());
  // Marked saved so tests start from an unmodified image; loadedSize records the size as loaded.
  t.image.MarkSaved();
  t.image.loadedSize = t.gen.image.size();
  t.lines = t.gen.descriptionLines;
  t.lines.insert(t.lines.end() - 1, extraLines.begin(), extraLines.end());
  t.build = BuildResourceTree(t.lines, 0, s.id, t.image);
  // The tree's bin settings are applied to the image as an open would apply them, then language 0
  // is made current.
  ApplyBinSettings(t.image, t.build.settings, std::nullopt);
  t.build.anchors.currentLanguage = 0;
  return t;
}

}  // namespace korvan::testing
