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

InputQueue::InputQueue(unsigned jobs, const RunSettings& settings, Console& console, RunLog& log)
    : settings_(settings),
      console_(console),
      log_(log),
      most_in_flight_(jobs > 1 && !settings.tokenize
                          ? std::min<std::size_t>(jobs * kInFlightPerWorker, kMostInFlight)
                          : 1),
      most_decided_(std::max<std::size_t>(most_in_flight_ / 2, 1)),
      reading_(Workers(jobs, most_in_flight_)),
      writing_(Workers(jobs, most_in_flight_)) {}

void InputQueue::Add(ProgramNames names, std::shared_ptr<WrittenListings> written) {
  const bool at_its_turn = names.standard_input || EndsInAnyCase(names.input, ".ASC");
  const bool ahead = most_in_flight_ > 1 && !at_its_turn;
  reading_.Add(
      [this, names = std::move(names), written = std::move(written), ahead]() mutable {
        return Pending{PrepareInput(std::move(names), settings_, ahead), std::move(written)};
      },
      at_its_turn);
  MakeRoom();
}

void InputQueue::AddWalkFailure(std::string path, int error) {
  reading_.Add(
      [path = std::move(path), error]() mutable {
        return Pending{WalkFailure(std::move(path), error), nullptr};
      },
      true);
  MakeRoom();
}

void InputQueue::MakeRoom() {
  while (reading_.size() + writing_.size() >= most_in_flight_) {
    if (writing_.size() > 0 && (writing_.size() >= most_decided_ || reading_.size() == 0)) {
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
  while (writing_.size() > 0) {
    ShowOldest();
  }
}

void InputQueue::DecideOldest() {
  if (reading_.OldestAtItsTurn()) {
    while (writing_.size() > 0) {
      ShowOldest();  // an input read at its turn is read after every earlier one is done
    }
  }
  auto pending = std::make_shared<Pending>(reading_.TakeOldest());
  WrittenListings none;  // for a folder the walk could not read: no output
  WrittenListings& written = pending->written ? *pending->written : none;
  DecideInput(pending->input, settings_, written, [&](const ListingPlace& place) {
    const bool in_flight = places_in_flight_.contains(place);
    while (places_in_flight_.contains(place)) {
      ShowOldest();  // the earlier listing of this place, written and shown
    }
    return in_flight;
  });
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
  WrittenListings none;
  log_.Add(
      ShowInput(pending.input, settings_, pending.written ? *pending.written : none, console_));
}

}  // namespace toktxt
