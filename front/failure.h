// The run-time failure exit: the failure report and the mapping of the system's error numbers onto
// the failure texts. The key wait that follows a report on an interactive console is the console's
// (app/console.h).
#ifndef TOKTXT_FRONT_FAILURE_H_
#define TOKTXT_FRONT_FAILURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toktxt {

// The steps that can fail; the failure location in the report tells them apart.
enum class Step {
  kOpenInput,
  kReadInput,
  kHeaderTest,
  kOpenOutput,
  kWriteOutput,
  kDecode,
};

// What a file step was doing when the system refused it, for the error mapping.
enum class FileAction {
  kOpening,   // opening an existing file
  kCreating,  // creating or emptying the listing
  kWriting,   // writing or closing the listing
};

std::string_view FailureText(int error_number, FileAction action);

// The failure texts that are no system error: each spelled here only.
inline constexpr std::string_view kIllegalFunctionCallText = "Illegal function call";
inline constexpr std::string_view kFileNotFoundText = "File not found";
// A name the system refuses (too long, a character it takes in no name), and an empty name.
inline constexpr std::string_view kBadFileNameText = "Bad file name";
// A name that Windows keeps for a device (CON, NUL, AUX, COM1, LPT1, ...), as an input or output.
inline constexpr std::string_view kReservedNameText = "Device name reserved by Windows";

// A failure of a run-time step: thrown by the step, reported once by the run. The text is its
// own, so it outlives whatever it was made from.
struct RunTimeFailure {
  RunTimeFailure(std::string_view failure_text, Step failed_step)
      : text(failure_text), step(failed_step) {}

  std::string text;
  Step step;
};

struct FailureLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};
FailureLocation LocationOf(Step step);

// The failure report's lines: an empty one, then the text and " in module TOKTXT   at address
// SSSS:OOOO".
std::vector<std::string> FailureLines(std::string_view text, Step step);
// The same as the console shows it, each line ended by CR LF.
std::string FailureReport(std::string_view text, Step step);

}  // namespace toktxt

#endif  // TOKTXT_FRONT_FAILURE_H_
