// The S-record change export: for an image read from S-records, an S-record file of the records
// whose bytes changed and of the bytes no source record holds (the growth past the source's data,
// what was written between its records), and an undo file of the source records they replace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "firmware/dif_file.h"
#include "platform/progress_sink.h"
#include "platform/status.h"

namespace korvan {

struct SRecordPatch {
  std::string exportText;  // header, changed and grown records, end line; CR LF
  std::string undoText;    // header, the replaced source records, end line
  std::uint64_t changedRecords = 0;
  std::uint64_t grownRecords = 0;  // records of bytes no source record holds
};

// Compares every S3 record of `source` with the image buffer at its offset from `baseAddress`
// (bytes past the buffer count as unchanged), then exports what no record holds as new records
// of at most 16 bytes: [end of the source's data, usedEnd) whole, and in the gaps between the
// records the bytes that are no longer the zeros they were read as. The bar follows the source.
Status BuildSRecordPatch(std::span<const std::uint8_t> image, std::uint64_t usedEnd, std::uint32_t baseAddress,
                         std::string_view source, SRecordPatch& out, ProgressSink* progress = nullptr);

// File > export S-record changes: asks for the ".s3" name (never the image's own file) and
// writes the export and its undo file.
ChangeExportResult ExportSRecordPatch(const ChangeExportContext& ctx);

}  // namespace korvan
