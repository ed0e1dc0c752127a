#pragma once

// Runs a program as a child process and measures it: wall time from fork
// to exit, and the child's peak resident memory.

#include <string>
#include <vector>

namespace vorlix {

struct ProcessRun {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the child: less swayed by other load
  long peakKiB = 0;    // peak resident set of the child (and what it waited for)
  long parentKiB = 0;  // resident set of this process at the fork: a peak at
                       // or below it may be this process's rather than the child's
  int exitStatus = -1;  // -1 when it did not exit normally
};

// Runs argv[0] (looked up in PATH) with argv, the environment of this
// process plus `extraEnvironment` ("NAME=value"), standard input from
// /dev/null and standard output to `stdoutPath` (created or truncated).
// Standard error goes to `stderrPath`, or stays ours when it is empty.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                      const std::vector<std::string>& extraEnvironment = {},
                      const std::string& stderrPath = "");

// Median of the values (the mean of the middle two for an even count).
double Median(std::vector<double> values);

}  // namespace vorlix
