/*
 * Turns a failure into the words a run reports. FailureText maps a system error number to a fixed
 * text by itself; the report is built in layers, LocationOf giving the step's address,
 * FailureLines setting it behind a text, and FailureReport joining those lines for the console.
 * The text comes in as a parameter, so failures without an error number take the same path.
 */
#include "front/failure.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace toktxt {

std::string_view FailureText(int error_number, FileAction action) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return "Path not found";
    case EISDIR:
    case EACCES:
      return "Path/File access error";
    case EROFS:
    case ETXTBSY:
    case EPERM:
      return "Permission denied";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return kBadFileNameText;
    case EMFILE:
    case ENFILE:
      return "Too many files";
    // The action matters only for this case and the two below: a full disk while opening or
    // creating reads "Too many files", and only kWriting gives "Disk full".
    case ENOSPC:
      return action == FileAction::kWriting ? "Disk full" : "Too many files";
    case EFBIG:  // the file size limit (ulimit -f), with SIGXFSZ ignored
      return action == FileAction::kWriting ? "Disk full" : "Device I/O error";
#ifdef EDQUOT  // a quota; Windows has no such error number
    case EDQUOT:
      return action == FileAction::kWriting ? "Disk full" : "Device I/O error";
#endif
    case EBUSY:  // held open by another program, which lets no one else at it (Windows)
      return "File already open";
    case EEXIST:  // a file took the name meanwhile
      return "File already exists";
    case ENXIO:
    case ENODEV:
      return "Device unavailable";
    default:
      return "Device I/O error";
  }
}

FailureLocation LocationOf(Step step) {
  // One fixed address for each step that can fail.
  struct Entry {
    Step step;
    FailureLocation location;
  };
  static constexpr Entry kLocations[] = {
      {Step::kOpenInput, {0x1000, 0x0110}},   {Step::kReadInput, {0x1000, 0x0160}},
      {Step::kHeaderTest, {0x1000, 0x01A4}},  {Step::kOpenOutput, {0x1000, 0x0208}},
      {Step::kWriteOutput, {0x1000, 0x0262}}, {Step::kDecode, {0x1200, 0x0034}},
  };
  for (const Entry& entry : kLocations) {
    if (entry.step == step) {
      return entry.location;
    }
  }
  // Reached by a step without a row above, which compiles without complaint and is reported at
  // 0000:0000; a new Step needs its own row.
  return {0, 0};
}

std::vector<std::string> FailureLines(std::string_view text, Step step) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const FailureLocation location = LocationOf(step);
  std::string report(text);
  report += " in module TOKTXT   at address ";
  // Four digits, highest first, with leading zeros kept: 0x01A4 shifted by 12, 8, 4 and 0 gives
  // "01A4".
  const auto append_hex = [&report](std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
      report += kHex[(value >> shift) & 0xF];
    }
  };
  append_hex(location.segment);
  report += ':';
  append_hex(location.offset);
  return {std::string(), std::move(report)};
}

std::string FailureReport(std::string_view text, Step step) {
  std::string report;
  for (const std::string& line : FailureLines(text, step)) {
    report += line;
    report += "\r\n";
  }
  return report;
}

}  // namespace toktxt
