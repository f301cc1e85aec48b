#include "app/input_queue.h"

#include <algorithm>
#include <utility>

#include "app/files.h"

namespace toktxt {
namespace {

// Inputs in flight for each worker: enough that no worker idles while another input is decided
// or shown, few enough that memory stays small (a program is at most 64 KB, its listing a few
// times that).
constexpr std::size_t kInFlightPerWorker = 4;

// The inputs that may be in flight while the run's own files and `held` others are open, under
// `limit` open files: half of the files left, at kFilesPerInput each. The other half is room for
// the folders that the walk opens as it goes deeper between two inputs, and for the files that
// the system's libraries open: a run of one input at a time has them all.
std::size_t InFlightUnder(std::size_t limit, std::size_t held) {
  const std::size_t taken = InputQueue::kRunFiles + held;
  const std::size_t left = limit > taken ? limit - taken : 0;
  return std::max<std::size_t>(left / 2 / InputQueue::kFilesPerInput, 1);
}

// The threads of each pool: none with one input in flight. Workers register temporary files,
// so the handler of the interruptions is installed before they start.
unsigned Workers(unsigned jobs, std::size_t in_flight) {
  if (in_flight <= 1) {
    return 0;
  }
  HandleInterruptions();
  return static_cast<unsigned>(std::min<std::size_t>(jobs, in_flight));
}

}  // namespace

InputQueue::InputQueue(unsigned jobs, const RunSettings& settings, Console& console, RunLog& log,
                       std::optional<FileId> report_file)
    : settings_(settings),
      console_(console),
      log_(log),
      report_file_(report_file),
      open_files_limit_(OpenFilesLimit()),
      most_in_flight_(jobs > 1 && !settings.tokenize
                          ? std::min({jobs * kInFlightPerWorker, kMostInFlight,
                                      InFlightUnder(open_files_limit_, 0)})
                          : 1),
      reading_(Workers(jobs, most_in_flight_)),
      writing_(Workers(jobs, most_in_flight_)) {}

void InputQueue::Add(ProgramNames names, std::shared_ptr<WrittenListings> written,
                     std::size_t held) {
  held_ = held;
  const bool at_its_turn = names.standard_input;
  const bool ahead = most_in_flight_ > 1 && !at_its_turn;
  reading_.Add(
      [this, names = std::move(names), written = std::move(written), ahead, number = added_,
       first_unshown = shown_]() mutable {
        return Pending{PrepareInput(std::move(names), settings_, ahead, report_file_),
                       std::move(written), number, first_unshown, ahead};
      },
      at_its_turn);
  ++added_;
  MakeRoom();
}

void InputQueue::AddWalkFailure(std::string path, int error) {
  reading_.Add(
      [path = std::move(path), error, number = added_, first_unshown = shown_]() mutable {
        return Pending{WalkFailure(std::move(path), error), nullptr, number, first_unshown, false};
      },
      true);
  ++added_;
  MakeRoom();
}

std::size_t InputQueue::InFlightNow() const {
  return std::min(most_in_flight_, InFlightUnder(open_files_limit_, held_));
}

void InputQueue::MakeRoom() {
  const std::size_t most = InFlightNow();
  const std::size_t most_decided = std::max<std::size_t>(most / 2, 1);
  while (reading_.size() + writing_.size() >= most) {
    if (writing_.size() > 0 && (writing_.size() >= most_decided || reading_.size() == 0)) {
      ShowOldest();
    } else {
      DecideOldest();
    }
  }
}

void InputQueue::Drain() {
  while (reading_.size() > 0) {
    DecideOldest();
  }
  ShowAll();
}

bool InputQueue::StillAsRead(const Pending& pending) const {
  const PreparedInput& input = pending.input;
  if (input.failed) {
    return false;  // it may be there now
  }
  if (!input.program.regular) {
    return true;  // a pipe or a device, or a file whose read failed, which is not read again
  }
  const FileId read = input.program.id;
  const bool written_meanwhile =
      std::any_of(output_files_.begin(), output_files_.end(),
                  [&](const std::pair<std::size_t, FileId>& output) {
                    return output.first >= pending.first_unshown && output.second == read;
                  });
  // An earlier output that replaced what the name leads to had the file read as its own first.
  return !written_meanwhile && RegularFileId(input.names.input) == read;
}

void InputQueue::DecideOldest() {
  if (reading_.OldestAtItsTurn()) {
    ShowAll();  // an input read at its turn is read after every earlier one is done
  }
  auto pending = std::make_shared<Pending>(reading_.TakeOldest());
  // The outputs that no input still to decide can have missed.
  while (!output_files_.empty() && output_files_.front().first < pending->first_unshown) {
    output_files_.pop_front();
  }
  if (pending->read_ahead && !StillAsRead(*pending)) {
    ShowAll();
    pending->input = PrepareInput(std::move(pending->input.names), settings_, false, report_file_);
  }
  WrittenListings none;  // for a folder the walk could not read: no output
  WrittenListings& written = pending->written ? *pending->written : none;
  DecideInput(pending->input, settings_, written, [&](const ListingPlace& place) {
    const bool in_flight = places_in_flight_.contains(place);
    while (places_in_flight_.contains(place)) {
      ShowOldest();  // the earlier listing of this place, written and shown
    }
    return in_flight;
  });
  if (pending->input.output_file) {
    output_files_.emplace_back(pending->number, *pending->input.output_file);
  }
  std::optional<ListingPlace> place;
  if (pending->input.output && pending->input.output->place()) {
    place = *pending->input.output->place();
    ++places_in_flight_[*place];
  }
  decided_places_.push_back(place);
  writing_.Add(
      [pending]() {
        WriteInput(pending->input);
        return std::move(*pending);
      },
      !pending->input.output);
}

void InputQueue::ShowOldest() {
  Pending pending = writing_.TakeOldest();
  if (const std::optional<ListingPlace>& place = decided_places_.front()) {
    if (--places_in_flight_[*place] == 0) {
      places_in_flight_.erase(*place);
    }
  }
  decided_places_.pop_front();
  ++shown_;
  WrittenListings none;
  log_.Add(
      ShowInput(pending.input, settings_, pending.written ? *pending.written : none, console_));
}

void InputQueue::ShowAll() {
  while (writing_.size() > 0) {
    ShowOldest();
  }
}

}  // namespace toktxt
