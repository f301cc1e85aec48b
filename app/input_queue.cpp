#include "app/input_queue.h"

#include <algorithm>
#include <utility>

#include "app/files.h"

namespace toktxt {
namespace {

// Inputs in flight for each worker: enough that no worker idles while another input is decided
// or shown, few enough that memory stays small (a program is at most 64 KB, its listing a few
// times that).
constexpr std::size_t kInFlightPerWorker = 16;

// The inputs that may be in flight while the run's own files and `held` others are open, under
// `limit` open files: half of the files left, at kFilesPerInput each. The other half is room for
// the folders that the walk opens as it goes deeper between two inputs, and for the files that
// the system's libraries open: a run of one input at a time has them all.
std::size_t InFlightUnder(std::size_t limit, std::size_t held) {
  const std::size_t taken = InputQueue::kRunFiles + held;
  const std::size_t left = limit > taken ? limit - taken : 0;
  return std::max<std::size_t>(left / 2 / InputQueue::kFilesPerInput, 1);
}

// The inputs that `jobs` may have in flight at most: one, for each input at its turn, with one job
// or for texts (/T).
std::size_t InFlightOf(unsigned jobs, const RunSettings& settings, std::size_t open_files_limit) {
  if (jobs <= 1 || settings.tokenize) {
    return 1;
  }
  return std::min(
      {jobs * kInFlightPerWorker, InputQueue::kMostInFlight, InFlightUnder(open_files_limit, 0)});
}

// The threads beside the one that runs the queue, which does work too: none with one input in
// flight.
unsigned Workers(unsigned jobs, std::size_t in_flight) {
  if (in_flight <= 1) {
    return 0;
  }
  return static_cast<unsigned>(std::min<std::size_t>(jobs - 1, in_flight));
}

}  // namespace

InputQueue::InputQueue(std::optional<unsigned> jobs, const RunSettings& settings, Console& console,
                       RunLog& log, std::optional<FileId> report_file)
    : settings_(settings),
      console_(console),
      log_(log),
      report_file_(report_file),
      open_files_limit_(OpenFilesLimit()),
      most_in_flight_(
          InFlightOf(jobs.value_or(AvailableProcessors()), settings, open_files_limit_)),
      in_flight_now_(jobs ? most_in_flight_ : 1),
      alone_until_(std::chrono::steady_clock::now() + kAloneFor),
      workers_(Workers(jobs.value_or(AvailableProcessors()), most_in_flight_)) {}

void InputQueue::Add(InputNames names, std::shared_ptr<WrittenListings> written, std::size_t held) {
  held_ = held;
  if (in_flight_now_ < most_in_flight_ && std::chrono::steady_clock::now() >= alone_until_) {
    in_flight_now_ = most_in_flight_;  // a batch long enough to pay for its workers
  }
  const bool ahead = in_flight_now_ > 1 && !names.standard_input;
  workers_.Add(
      [this, names = std::move(names), written = std::move(written), ahead, number = added_,
       first_unshown = shown_]() mutable {
        Input input{.names = std::move(names),
                    .written = std::move(written),
                    .number = number,
                    .first_unshown = first_unshown};
        PrepareInput(input, settings_, ahead, report_file_);
        return input;
      },
      !ahead, kReading);
  ++added_;
  MakeRoom();
}

void InputQueue::AddWalkFailure(std::string path, int error) {
  workers_.Add(
      [path = std::move(path), error, number = added_, first_unshown = shown_]() mutable {
        Input input{.number = number, .first_unshown = first_unshown};
        input.names.input = std::move(path);
        WalkFailure(input, error);
        return input;
      },
      true, kReading);
  ++added_;
  MakeRoom();
}

std::size_t InputQueue::InFlightNow() const {
  return std::min(in_flight_now_, InFlightUnder(open_files_limit_, held_));
}

void InputQueue::MakeRoom() {
  const std::size_t most = InFlightNow();
  const std::size_t most_decided = std::max<std::size_t>(most / 2, 1);
  while (workers_.size(kReading) + workers_.size(kWriting) >= most) {
    if (workers_.size(kWriting) > 0 &&
        (workers_.size(kWriting) >= most_decided || workers_.size(kReading) == 0)) {
      ShowOldest();
    } else {
      DecideOldest();
    }
  }
}

void InputQueue::Drain() {
  while (workers_.size(kReading) > 0) {
    DecideOldest();
  }
  ShowAll();
}

bool InputQueue::StillAsRead(const Input& input) const {
  if (input.failed) {
    return false;  // it may be there now
  }
  if (!input.read || !input.read->regular) {
    return true;  // a pipe or a device, or a file whose read failed, which is not read again
  }
  const FileId read = input.read->id;
  const bool written_meanwhile =
      std::any_of(output_files_.begin(), output_files_.end(),
                  [&](const std::pair<std::size_t, FileId>& output) {
                    return output.first >= input.first_unshown && output.second == read;
                  });
  // An earlier output that replaced what the name leads to had the file read as its own first.
  return !written_meanwhile && RegularFileId(input.names.input) == read;
}

void InputQueue::DecideOldest() {
  if (workers_.OldestAtItsTurn(kReading)) {
    ShowAll();  // an input read at its turn is read after every earlier one is done
  }
  auto input = std::make_shared<Input>(workers_.TakeOldest(kReading));
  // The outputs that no input still to decide can have missed.
  while (!output_files_.empty() && output_files_.front().first < input->first_unshown) {
    output_files_.pop_front();
  }
  if (input->read_ahead && !StillAsRead(*input)) {
    ShowAll();
    // Read again at its turn: nothing kept of the first read but its names and its place.
    Input again{.names = std::move(input->names),
                .written = std::move(input->written),
                .number = input->number,
                .first_unshown = input->first_unshown};
    PrepareInput(again, settings_, false, report_file_);
    *input = std::move(again);
  }
  DecideInput(*input, settings_, [&](const ListingPlace& place) {
    const bool in_flight = places_in_flight_.contains(place);
    while (places_in_flight_.contains(place)) {
      ShowOldest();  // the earlier listing of this place, written and shown
    }
    return in_flight;
  });
  if (input->output_file) {
    output_files_.emplace_back(input->number, *input->output_file);
  }
  std::optional<ListingPlace> place;
  if (input->output && input->output->place()) {
    place = *input->output->place();
    ++places_in_flight_[*place];
  }
  decided_places_.push_back(place);
  workers_.Add(
      [input]() {
        WriteInput(*input);
        return std::move(*input);
      },
      !input->output, kWriting);
}

void InputQueue::ShowOldest() {
  Input input = workers_.TakeOldest(kWriting);
  if (const std::optional<ListingPlace>& place = decided_places_.front()) {
    if (--places_in_flight_[*place] == 0) {
      places_in_flight_.erase(*place);
    }
  }
  decided_places_.pop_front();
  ++shown_;
  log_.Add(ShowInput(input, settings_, console_));
}

void InputQueue::ShowAll() {
  while (workers_.size(kWriting) > 0) {
    ShowOldest();
  }
}

}  // namespace toktxt
