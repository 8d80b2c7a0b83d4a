// A console reporter that also keeps each benchmark's time per iteration, so a program can
// print ratios of benchmarks measured in the same run. With repetitions it keeps the median.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench_support {

class TimeRecorder : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal.
    TimeRecorder() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if ((run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                 m_medians.count(name) == 0) ||
                median) {
                m_nanos[name] = run.GetAdjustedRealTime() *
                                benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
            if (median) {
                m_medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Nanos(const std::string& name) const {
        const auto found = m_nanos.find(name);
        return found == m_nanos.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> m_nanos;
    std::set<std::string> m_medians;
};

}  // namespace bench_support
