// firmgen: writes one made-up firmware image and its description.
//
//   firmgen --out DIR [--name demo.bin] [--id DMOA100] [--id-data] [--idofs N] [--mode C100|D500]
//           [--base N] [--free-size N] [--file-size N] [--seed N] [--strings N] [--srec] [--rxt NAME.rxt]
//   firmgen --tfs --out DIR
//
// Numbers take 0x for hexadecimal. The description goes to DIR/NAME.rxt (default: the image's
// stem upper-cased); --srec also writes the image as S-records beside it (.s3); --strings adds
// three languages of N strings each and an operator list. --tfs writes the demo TFS pair
// (demo.tfs, demo.cfg) and DEMO_TFS.rxt instead.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "firmgen/firmgen.h"

namespace {

bool ParseU32(const char* text, std::uint32_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: firmgen --out DIR [--name FILE.bin] [--id ID] [--id-data] [--idofs N]\n"
               "               [--mode C100|D500] [--base N] [--free-size N] [--file-size N]\n"
               "               [--seed N] [--strings N] [--srec] [--rxt NAME.rxt]\n"
               "       firmgen --tfs --out DIR\n"
               "  writes a made-up firmware image and its description into DIR (numbers take 0x for\n"
               "  hexadecimal); --tfs writes the demo TFS pair instead\n");
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvan::firmgen;
  FirmwareSpec spec = DemoSpec();
  spec.baseAddress = 0;
  std::filesystem::path out;
  std::string rxt;
  bool srec = false;
  bool tfs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--srec") {
      srec = true;
    } else if (arg == "--tfs") {
      tfs = true;
    } else if (arg == "--id-data") {
      spec.idAsData = true;
    } else if ((v = value()) == nullptr) {
      return Usage();
    } else if (arg == "--out") {
      out = v;
    } else if (arg == "--name") {
      spec.fileName = v;
    } else if (arg == "--id") {
      spec.id = v;
    } else if (arg == "--mode") {
      spec.mode = v;
      if (spec.mode != "C100" && spec.mode != "D500" && !spec.mode.empty()) return Usage();
    } else if (arg == "--rxt") {
      rxt = v;
    } else if (arg == "--idofs") {
      if (!ParseU32(v, spec.idOffset) || spec.idOffset >= spec.dataStart) return Usage();
    } else if (arg == "--base") {
      if (!ParseU32(v, spec.baseAddress)) return Usage();
    } else if (arg == "--free-size") {
      if (!ParseU32(v, spec.freeSize)) return Usage();
    } else if (arg == "--file-size") {
      if (!ParseU32(v, spec.fileSize) || spec.fileSize > (256u << 20)) return Usage();
    } else if (arg == "--seed") {
      if (!ParseU32(v, spec.seed)) return Usage();
    } else if (arg == "--strings") {
      if (!ParseU32(v, spec.languages.strings) || spec.languages.strings > 100000) return Usage();
      spec.languages.languages = {"English", "Russian", "Third"};
      spec.languages.listEntries = 8;
    } else {
      return Usage();
    }
  }
  if (tfs) {
    if (out.empty()) return Usage();
    const GeneratedTfs g = GenerateTfs(DemoTfsSpec());
    if (const korvan::Status s = WriteTfsFiles(g, out, "DEMO_TFS.rxt"); !s) {
      std::fprintf(stderr, "firmgen: %s\n", s.message.c_str());
      return 1;
    }
    std::printf("%s\n", (out / g.spec.fileName).string().c_str());
    return 0;
  }
  if (out.empty() || spec.id.empty() || spec.idOffset + spec.id.size() + 1 > spec.dataStart) return Usage();
  // The file name must stay inside the output folder.
  if (spec.fileName.empty() || spec.fileName.find('/') != std::string::npos || spec.fileName == "." ||
      spec.fileName == "..") {
    return Usage();
  }
  if (rxt.empty()) {
    rxt = std::filesystem::path(spec.fileName).stem().string();
    for (char& c : rxt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rxt += ".rxt";
  }
  if (rxt.find('/') != std::string::npos) return Usage();
  const GeneratedFirmware g = Generate(spec);
  const korvan::Status s = WriteFirmwareFiles(std::span(&g, 1), out, rxt, srec);
  if (!s) {
    std::fprintf(stderr, "firmgen: %s\n", s.message.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", (out / spec.fileName).string().c_str(), (out / rxt).string().c_str());
  return 0;
}
