// A console reporter for benchmarks that are compared side by side: it shows repeated benchmarks
// by their aggregates and keeps the time of every repetition, so that the ratio of two
// benchmarks can be printed at the end with its spread.
//
// The benchmarks are meant to run repeated with their repetitions interleaved in random order
// (WithSideBySideDefaults), so that a change in the machine's load falls on both sides of a
// ratio; repetitions are paired in the order they ran.
#ifndef TOKTXT_BENCH_RATIO_REPORTER_H_
#define TOKTXT_BENCH_RATIO_REPORTER_H_

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace toktxt::bench {

// argv with 9 interleaved repetitions in front of the given arguments, which may override them
// (a later flag wins). The strings live as long as the program.
inline std::vector<char*> WithSideBySideDefaults(int argc, char** argv) {
  static std::string repetitions = "--benchmark_repetitions=9";
  static std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments = {argv[0], repetitions.data(), interleaving.data()};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  return arguments;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(shown), [](const Run& run) {
      return run.run_type == Run::RT_Aggregate || run.repetitions <= 1;
    });
    if (!shown.empty()) {
      ConsoleReporter::ReportRuns(shown);
    }
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
  }

  // The time of `a` per iteration over that of `b`, or with `as_speed` the other way round (the
  // throughput of `a` over that of `b`, for benchmarks that do the same work per iteration): the
  // ratio of the medians, and the minimum and maximum of the ratios of paired repetitions.
  // Returns false when either benchmark did not run.
  bool PrintRatio(const std::string& label, const std::string& a, const std::string& b,
                  bool as_speed) const {
    const auto found_a = times_.find(a);
    const auto found_b = times_.find(b);
    if (found_a == times_.end() || found_b == times_.end()) {
      return false;
    }
    const std::vector<double>& times_a = found_a->second;
    const std::vector<double>& times_b = found_b->second;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(times_a.size(), times_b.size()); ++i) {
      ratios.push_back(as_speed ? times_b[i] / times_a[i] : times_a[i] / times_b[i]);
    }
    const double median_a = Median(times_a);
    const double median_b = Median(times_b);
    std::printf("%-34s %.2f (paired: min %.2f, median %.2f, max %.2f; %zu pairs)\n", label.c_str(),
                as_speed ? median_b / median_a : median_a / median_b,
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
    return true;
  }

  // The median time per iteration of a benchmark, in its time unit; 0 when it did not run.
  double MedianTime(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : Median(found->second);
  }

 private:
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }

  std::map<std::string, std::vector<double>> times_;
};

}  // namespace toktxt::bench

#endif  // TOKTXT_BENCH_RATIO_REPORTER_H_
