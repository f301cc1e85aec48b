// The inputs of a batch run, read and converted by workers ahead of their turn (-j), and finished
// one at a time in the order they were added: the console lines, the files written and the JSON
// report are those of a run that takes one input after the other.
//
// At most a few inputs per worker wait, read and converted, for their turn, so memory stays flat
// however many inputs the run has. An input whose name ends in ".ASC" (which an earlier input's
// listing may replace), standard input, and every text (/T) are read at their turn only.
#ifndef TOKTXT_APP_INPUT_QUEUE_H_
#define TOKTXT_APP_INPUT_QUEUE_H_

#include <memory>
#include <string>

#include "app/console.h"
#include "app/ordered_workers.h"
#include "app/program_run.h"
#include "app/run_log.h"
#include "app/written_listings.h"

namespace toktxt {

// The processors this process may run on (sched_getaffinity), at least 1.
unsigned AvailableProcessors();

class InputQueue {
 public:
  // `jobs` inputs are read and converted at a time; with 1, each at its turn.
  InputQueue(unsigned jobs, const RunSettings& settings, Console& console, RunLog& log);
  // Finishes the inputs still waiting.
  ~InputQueue() { Drain(); }

  // Adds the input `names`; its output is checked against and added to `written`, which the
  // queue keeps until the input is finished.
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
  void FinishOldest();
  void MakeRoom();

  const RunSettings& settings_;
  Console& console_;
  RunLog& log_;
  std::size_t most_waiting_;
  OrderedWorkers<Pending> workers_;
};

}  // namespace toktxt

#endif  // TOKTXT_APP_INPUT_QUEUE_H_
