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
// so the listing of another program is told as in a run of one input at a time. An input whose
// name ends in ".ASC" (which an earlier listing may replace) and standard input are read at their
// turn, once every earlier input is done; texts (/T) are taken one at a time. At most
// kMostInFlight inputs are between their first and last steps, so memory stays flat however many
// inputs the run has.
#ifndef TOKTXT_APP_INPUT_QUEUE_H_
#define TOKTXT_APP_INPUT_QUEUE_H_

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "app/console.h"
#include "app/ordered_workers.h"
#include "app/output_file.h"
#include "app/platform/platform.h"
#include "app/program_run.h"
#include "app/run_log.h"
#include "app/written_listings.h"

namespace toktxt {

class InputQueue {
 public:
  // Each input holds at most one temporary file while in flight, which a signal removes.
  static constexpr std::size_t kMostInFlight = kTemporaryFilesAtOnce / 2;

  // `jobs` inputs are read, converted and written at a time; with 1, each at its turn.
  InputQueue(unsigned jobs, const RunSettings& settings, Console& console, RunLog& log);
  // Finishes the inputs still waiting.
  ~InputQueue() { Drain(); }

  // Adds the input `names`; its output is checked against and added to `written` (null: none),
  // which the queue keeps until the input is finished.
  void Add(ProgramNames names, std::shared_ptr<WrittenListings> written);
  // Adds, in its place among the inputs, a folder that the walk could not read.
  void AddWalkFailure(std::string path, int error);
  // Finishes every input added.
  void Drain();

 private:
  struct Pending {
    PreparedInput input;
    std::shared_ptr<WrittenListings> written;
  };
  // Takes the oldest input read and converted to its decided output.
  void DecideOldest();
  // Shows the oldest input decided, once its listing is written.
  void ShowOldest();
  void MakeRoom();

  const RunSettings& settings_;
  Console& console_;
  RunLog& log_;
  std::size_t most_in_flight_;
  std::size_t most_decided_;
  OrderedWorkers<Pending> reading_;
  OrderedWorkers<Pending> writing_;  // the inputs decided, in order
  // The places of the listings decided and not yet shown, with how many there are.
  std::map<ListingPlace, std::size_t> places_in_flight_;
  std::deque<std::optional<ListingPlace>> decided_places_;  // in the order of writing_
};

}  // namespace toktxt

#endif  // TOKTXT_APP_INPUT_QUEUE_H_
