// The inputs of a batch run, read and converted by workers ahead of their turn (-j), their
// listings written by workers too, and every step that decides or tells anything taken one input
// at a time in the order they were added: the console lines, the files written and the JSON
// report are those of a run that takes one input after the other.
//
// Each input goes through four steps: read and converted (PrepareInput, by a worker); its output
// decided (DecideInput: the folders made, the output opened and checked against the run's
// listings, the temporary file made, in order); its whole listing written and put in place
// (WriteInput, by a worker); its report shown (ShowInput, in order). An input whose output has the
// place of an earlier input's listing still being written waits for that one to be shown first,
// so the listing of another program is told as in a run of one input at a time.
//
// What a worker read ahead is taken at the input's turn only where no earlier input of the run
// can have changed it: the file could be opened, its name still leads to the file that was read,
// and that file is none of those that the outputs of the earlier inputs in flight when it was
// added led to (a listing written into a file, a file that a listing replaces, which links may
// still lead to, or one made behind a dangling link). Otherwise the input is read again at its
// turn, once every earlier input is done, as a run of one input at a time reads it; so is
// standard input, always. A file that is the run's JSON report is refused at its turn, unread.
// Texts (/T) are taken one at a time.
//
// At most kMostInFlight inputs are between their first and last steps, so memory stays flat
// however many inputs the run has; and no more than the limit of open files leaves room for
// (kFilesPerInput each), so that no input fails for want of a file that a run of one input at a
// time would have had.
#ifndef TOKTXT_APP_INPUT_QUEUE_H_
#define TOKTXT_APP_INPUT_QUEUE_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/console.h"
#include "app/input_run.h"
#include "app/ordered_workers.h"
#include "app/output_file.h"
#include "app/platform/platform.h"
#include "app/run_log.h"
#include "app/written_listings.h"

namespace toktxt {

class InputQueue {
 public:
  // Each input holds at most one temporary file while in flight, which a signal removes.
  static constexpr std::size_t kMostInFlight = kTemporaryFilesAtOnce / 2;
  // The files that an input in flight may hold open at once: up to three for its output (the
  // output opened and checked, its folder, the temporary file: OutputFile's system side,
  // app/platform/posix_output_file.cpp, win32_output_file.cpp), and the input while it is read.
  static constexpr std::size_t kFilesPerInput = 4;
  // The files the run holds open throughout: the three standard streams and the JSON report.
  static constexpr std::size_t kRunFiles = 4;

  // A run without -j takes its inputs one at a time for this long, and only then as many at a
  // time as there are processors: a batch that ends sooner would spend more on starting threads
  // and on the memory of the inputs in flight than they give back.
  static constexpr std::chrono::milliseconds kAloneFor{10};

  // `jobs` inputs are read, converted and written at a time; with 1, each at its turn; none: one
  // for each processor, after kAloneFor. `report_file` is the file of the JSON report, when the
  // run writes one into a regular file.
  InputQueue(std::optional<unsigned> jobs, const RunSettings& settings, Console& console,
             RunLog& log, std::optional<FileId> report_file = std::nullopt);
  // Finishes the inputs still waiting.
  ~InputQueue() { Drain(); }

  // Adds the input `names`; its output is checked against and added to `written` (null: none),
  // which the queue keeps until the input is finished. `held` is how many files the caller holds
  // open until it adds the next input (the folders of the walk), which the inputs in flight leave
  // to it.
  void Add(InputNames names, std::shared_ptr<WrittenListings> written, std::size_t held = 0);
  // Adds, in its place among the inputs, a folder that the walk could not read.
  void AddWalkFailure(std::string path, int error);
  // Finishes every input added.
  void Drain();

 private:
  // How many inputs may be in flight now.
  std::size_t InFlightNow() const;
  // Whether what was read of `input` ahead of its turn may be taken at its turn.
  bool StillAsRead(const Input& input) const;
  // Takes the oldest input read and converted to its decided output.
  void DecideOldest();
  // Shows the oldest input decided, once its listing is written.
  void ShowOldest();
  // Shows every input decided.
  void ShowAll();
  void MakeRoom();

  const RunSettings& settings_;
  Console& console_;
  RunLog& log_;
  const std::optional<FileId> report_file_;
  const std::size_t open_files_limit_;
  std::size_t held_ = 0;  // by the caller of Add
  const std::size_t most_in_flight_;
  std::size_t in_flight_now_;  // 1 until kAloneFor has passed, without -j
  const std::chrono::steady_clock::time_point alone_until_;
  // The inputs added, in order (kReading), and the inputs decided, in order (kWriting).
  static constexpr std::size_t kReading = 0;
  static constexpr std::size_t kWriting = 1;
  OrderedWorkers<Input, 2> workers_;
  // The places of the listings decided and not yet shown, with how many there are.
  std::map<ListingPlace, std::size_t> places_in_flight_;
  std::deque<std::optional<ListingPlace>> decided_places_;  // in the order of kWriting
  std::size_t added_ = 0;                                   // inputs added
  std::size_t shown_ = 0;                                   // inputs shown
  // The files that the outputs of the inputs decided led to (Input::output_file), with
  // the number of their input, from the first input that an input still to decide may not have
  // seen written.
  std::deque<std::pair<std::size_t, FileId>> output_files_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_INPUT_QUEUE_H_
