// simphone: a simulated phone on a pseudo-terminal. Prints the terminal's path, then answers
// as a phone does until interrupted; every command it receives goes to standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_read.h"

#include "simphone/pty_phone.h"
#include "simphone/sim_phone.h"
#include "simphone/test_frame.h"

namespace {

// Written only by the signal handler and polled by the main loop; volatile sig_atomic_t keeps that
// write from a handler and the loop's read well defined.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Help goes to standard error by default; only --help sends it to standard output and exits 0,
// while every bad option exits 2.
void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: simphone [--model NAME] [--maker NAME] [--no-echo] [--echo-crcrlf] [--echo-cr]\n"
               "                [--echo-lf] [--d500] [--easy2] [--uafam] [--prompt TEXT]\n"
               "                [--block BYTES] [--rate BAUD] [--frame WxHxBPP] [--path FOLDER]\n"
               "                [--folder PHONEFOLDER]... [--put PHONEPATH=PCFILE]...\n"
               "  --frame  geometry of the pattern AT+SOS writes (default 128x160x16)\n"
               "  --path   the phone folder that receives screenshot.raw (default /)\n"
               "  --rate   pace the line at this rate (8N1), both directions\n"
               "  --easy2  easy2 blocks (4096 bytes, binary headers); --uafam lists folders marked 42405\n"
               "  --prompt the write prompt (\"##>\", \">\" or \"> \")\n"
               "  --folder a folder the phone has; --put a file it holds, read from the PC file\n");
}

}  // namespace

int main(int argc, char** argv) {
  korvan::sim::PhoneConfig config;
  int rate = 0, width = 128, height = 160, bpp = 16;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;  // phone path, PC file
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this option's value and advances i so the loop skips it; an
    // option with nothing after it prints usage and exits 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--model") config.model = value();
    else if (a == "--maker") config.maker = value();
    else if (a == "--no-echo") config.echo = false;
    else if (a == "--echo-crcrlf") config.echoCrCrLf = true;
    else if (a == "--echo-cr") config.echoEnd = "\r";
    else if (a == "--echo-lf") config.echoEnd = "\n";
    else if (a == "--d500") config.framing = korvan::sim::Framing::D500;
    else if (a == "--easy2") {
      config.framing = korvan::sim::Framing::Easy2;
      // Options apply in order, so a --block given after --easy2 replaces this 4096, while one
      // given before it is overwritten.
      config.blockSize = 4096;
    }
    else if (a == "--uafam") config.uafamMarks = true;
    else if (a == "--prompt") config.writePrompt = value();
    else if (a == "--block") config.blockSize = static_cast<std::size_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (a == "--rate") rate = std::atoi(value().c_str());
    else if (a == "--path") config.screenshotFolder = value();
    else if (a == "--folder") folders.push_back(value());
    else if (a == "--put") {
      const std::string v = value();
      // Splits at the first '=', so "a=b=c" gives phone path "a" and PC file "b=c".
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos) {
        Usage();
        return 2;
      }
      files.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--frame") {
      // All three numbers must parse, as in "240x320x18"; otherwise usage is printed and the
      // program exits 2.
      if (std::sscanf(value().c_str(), "%dx%dx%d", &width, &height, &bpp) != 3) {
        Usage();
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "simphone: unknown option %s\n", a.c_str());
      Usage();
      return 2;
    }
  }
  // The frame is built once, from the final width, height and bpp, before the phone takes its
  // config.
  config.screenFrame = korvan::sim::MakeTestFrame(width, height, bpp);
  korvan::sim::SimPhone phone(config);
  // The screenshot folder is made first, then each --folder, and only then are the files put.
  phone.MakeFolder(config.screenshotFolder);
  for (const std::string& f : folders) phone.MakeFolder(f);
  for (const auto& [path, local] : files) {
    std::string data;
    // Any PC file that can't be read stops start-up with exit 2 before the terminal is opened.
    if (korvan::Status s = korvan::ReadWholeFile(local, data); !s) {
      std::fprintf(stderr, "simphone: %s\n", s.message.c_str());
      return 2;
    }
    phone.PutFile(path, std::move(data));
  }
  korvan::sim::PtyPhone pty(phone, rate);
  if (korvan::Status s = pty.Start(); !s) {
    std::fprintf(stderr, "simphone: %s\n", s.message.c_str());
    return 1;
  }
  // The slave path is the only output on standard output, flushed at once so a reader gets it
  // while the phone keeps running.
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);
  // The entry a screenshot.rxt needs for this phone.
  std::fprintf(stderr, "simphone: screenshot.rxt entry: <phone model=\"%s\" path=\"%s\" width=\"%d\" height=\"%d\" bpp=\"%d\"%s>\n",
               config.model.c_str(), config.screenshotFolder.c_str(), width, height, bpp,
               config.framing == korvan::sim::Framing::D500 ? " gen=\"D500\"" : "");
  // The handlers are installed only after the path is printed, so an interrupt before this point
  // ends the process the default way.
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // Counts log entries already printed; each 50 ms poll prints just those past it, so each command
  // appears once and in order.
  std::size_t logged = 0;
  while (!gStop) {
    ::usleep(50 * 1000);
    auto log = phone.commandLog();
    for (; logged < log.size(); ++logged) std::fprintf(stderr, "> %s\n", log[logged].c_str());
  }
  // Reached only after SIGINT or SIGTERM ends the loop; the terminal is stopped before the normal
  // exit 0.
  pty.Stop();
  return 0;
}
