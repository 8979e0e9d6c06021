/*
 * Runs one child process per scale from a single loop that polls and sleeps. A scale's index waits
 * in a queue, moves to the running list when a slot is free and its time has come, and after its
 * child ends either goes back to the queue for a retry or is finished. That index ties the queue,
 * the running list, the scales and the outcomes together. Each turn handles a stop, starts,
 * collects ended children, enforces time limits, reports, and then sleeps until the next deadline.
 */
#include "fleet/fleet_runner.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/child_process.h"
#include "platform/env.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace velk::fleet {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait between two looks at the stop flag: a signal that arrives just before a
// wait does not interrupt it.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

// Longer than any run, and far enough from the clock's limit that a point this far ahead of now
// is still later than now: a --timeout of 1e10 seconds must mean "no sooner", not "at once".
constexpr double kLongestSeconds = 100.0 * 365 * 24 * 3600;

// The cap comes before the cast, since a count too large for the clock's integer would overflow:
// on a nanosecond clock 1e10 seconds is 1e19, above the 64-bit limit of about 9.2e18, while the
// cap is about 3.2e18.
Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(seconds, kLongestSeconds)));
}

// Good for one Run(), which moves the outcomes out. Until it is finished, a scale is either in
// waiting_ or in running_.
class Runner {
 public:
  Runner(Env& env, FileSystem& files, const std::vector<FleetScale>& scales,
         const RunOptions& options, const std::atomic<bool>& stop, const ProgressCallback& progress)
      : env_(env),
        files_(files),
        scales_(scales),
        options_(options),
        stop_(stop),
        progress_(progress),
        outcomes_(scales.size()),
        begin_(env.Now()) {
    // Every first start is due at once; only the number of jobs holds it back.
    for (size_t i = 0; i < scales.size(); ++i) waiting_.push_back({i, begin_});
  }

  std::vector<ScaleOutcome> Run() {
    while (!waiting_.empty() || !running_.empty()) {
      Clock::time_point now = env_.Now();
      // stopping_ lets Stop act once, though the flag stays set on later turns.
      if (stop_ && !stopping_) Stop(now);
      StartDue(now);
      // The time is read again because starting children may have taken a while. Reaping goes
      // before the limits, so a child that has already ended is not marked as timed out.
      Reap(env_.Now());
      EndOverdue(env_.Now());
      Report();
      if (!waiting_.empty() || !running_.empty()) env_.WaitForChildren(NextWake());
    }
    // With no scales the loop body does not run, and this is the only report.
    Report();
    return std::move(outcomes_);
  }

 private:
  struct Waiting {
    size_t index;
    Clock::time_point not_before;
  };
  // timeout_at is empty when there is no limit. kill_at is set once the child has been asked to
  // end, for a timeout or a stop alike, and so also tells that it was asked.
  struct Running {
    size_t index;
    std::unique_ptr<RunningChild> child;
    Clock::time_point started;
    std::optional<Clock::time_point> timeout_at;
    std::optional<Clock::time_point> kill_at;
    bool killed = false;
  };

  void StartDue(Clock::time_point now) {
    // A stop that comes while the runs are started ends the starting: the next turn of Run
    // marks the rest as stopped.
    for (auto it = waiting_.begin();
         it != waiting_.end() && !stop_ && running_.size() < static_cast<size_t>(options_.jobs);) {
      // Passes over a scale still in its retry pause, so it does not hold up those behind it.
      if (it->not_before > now) {
        ++it;
        continue;
      }
      const size_t index = it->index;
      it = waiting_.erase(it);
      Start(index);
    }
  }

  // Also used for a retry, so it drops what the last attempt left in the outcome; attempts and
  // seconds stay and add up.
  void Start(size_t index) {
    const FleetScale& scale = scales_[index];
    ScaleOutcome& outcome = outcomes_[index];
    ++outcome.attempts;
    outcome.exit.reset();
    outcome.summary.reset();
    outcome.summary_error = Status();
    outcome.errors = RunErrors();
    const std::filesystem::path folder = Utf8Path(scale.folder);
    const std::filesystem::path summary_path = folder / kSummaryFile;
    // Without this, a run that dies before writing a summary would be judged by the one before it.
    files_.RemoveFile(summary_path);
    ChildSpec spec;
    spec.program = options_.velkcons;
    spec.args = {scale.host};
    spec.work_dir = scale.folder;
    spec.env = {{"VELKCONS_SUMMARY", PathText(summary_path)}};
    if (scale.port) spec.env.emplace_back("VELKSM_PORT", std::to_string(*scale.port));
    if (!options_.component.empty()) spec.env.emplace_back("VELKSM_COMPONENT", options_.component);
    spec.out = ChildOutput::File(PathText(folder / kOutFile));
    spec.err = ChildOutput::File(PathText(folder / kErrFile));
    std::unique_ptr<RunningChild> child;
    const Status status = env_.StartChild(spec, &child);
    outcome.started = status.ok();
    if (!status.ok()) {
      outcome.start_error = status;
      // A failed start takes no slot and is not retried.
      Finish(index);
      return;
    }
    // The run's time and its limit count from here: the start itself may have taken a while.
    const Clock::time_point started = env_.Now();
    Running run{index, std::move(child), started, std::nullopt, std::nullopt};
    if (options_.timeout_seconds) run.timeout_at = started + Seconds(*options_.timeout_seconds);
    running_.push_back(std::move(run));
  }

  void Reap(Clock::time_point now) {
    for (auto it = running_.begin(); it != running_.end();) {
      std::optional<ChildExit> exit = it->child->Poll();
      if (!exit) {
        ++it;
        continue;
      }
      const size_t index = it->index;
      ScaleOutcome& outcome = outcomes_[index];
      outcome.exit = exit;
      // Sums the attempts without the pauses between them: two tries of 0.5 s give 1.0.
      outcome.seconds += std::chrono::duration<double>(now - it->started).count();
      const std::filesystem::path folder = Utf8Path(scales_[index].folder);
      RunSummary summary;
      // The files are read only after the child has ended, and before CouldNotConnect, which
      // decides from this outcome.
      outcome.summary_error = ReadRunSummary(files_, PathText(folder / kSummaryFile), &summary);
      if (outcome.summary_error.ok()) outcome.summary = std::move(summary);
      outcome.errors = ReadRunErrors(files_, PathText(folder / kErrFile));
      it = running_.erase(it);
      // attempts already counts this start: with 2 retries, attempts 1 and 2 go back to the queue
      // and the third is final. After a stop nothing may be queued, since StartDue would not start
      // it, Stop would not clear it again, and Run would not end.
      if (CouldNotConnect(outcome) && outcome.attempts <= options_.retries && !stopping_) {
        waiting_.push_back({index, now + Seconds(options_.retry_pause_seconds)});
      } else {
        Finish(index);
      }
    }
  }

  void EndOverdue(Clock::time_point now) {
    for (Running& run : running_) {
      // A run already asked to end by a stop has kill_at set and is not marked as timed out too.
      // With a limit of 60 s and a grace of 5 it is asked at 60 and killed at 65.
      if (run.timeout_at && now >= *run.timeout_at && !run.kill_at) {
        outcomes_[run.index].timed_out = true;
        AskToEnd(run, now);
      }
      if (run.kill_at && now >= *run.kill_at && !run.killed) {
        // The run stays in the list until Poll reports its end, so its outcome is still filled in
        // by Reap.
        run.child->Kill();
        run.killed = true;
      }
    }
  }

  void Stop(Clock::time_point now) {
    stopping_ = true;
    for (const Waiting& waiting : waiting_) {
      outcomes_[waiting.index].stopped = true;
      Finish(waiting.index);
    }
    waiting_.clear();
    for (Running& run : running_) {
      // Already asked to end by its timeout: it keeps that outcome and its first kill time.
      if (run.kill_at) continue;
      outcomes_[run.index].stopped = true;
      AskToEnd(run, now);
    }
  }

  void AskToEnd(Running& run, Clock::time_point now) {
    run.child->Terminate();
    run.kill_at = now + Seconds(options_.grace_seconds);
  }

  // Called once per scale, when its outcome is complete, because Judge reads it here; a second
  // call would push done_ past the total.
  void Finish(size_t index) {
    ++done_;
    if (Judge(outcomes_[index]).result != ScaleResult::kOk) ++failed_;
  }

  Clock::time_point NextWake() const {
    Clock::time_point wake = env_.Now() + kLongestWait;
    auto earlier = [&wake](Clock::time_point when) { wake = std::min(wake, when); };
    for (const Running& run : running_) {
      // Deadlines already acted on are left out. They lie in the past and would turn the wait into
      // a busy loop; the same goes for a run already killed.
      if (run.timeout_at && !run.kill_at) earlier(*run.timeout_at);
      if (run.kill_at && !run.killed) earlier(*run.kill_at);
    }
    // With every slot taken a due scale cannot start, and its past time would again make the loop
    // spin.
    if (running_.size() < static_cast<size_t>(options_.jobs)) {
      for (const Waiting& waiting : waiting_) earlier(waiting.not_before);
    }
    return wake;
  }

  void Report() const {
    if (!progress_) return;
    Progress progress;
    progress.total = scales_.size();
    progress.done = done_;
    progress.running = running_.size();
    progress.failed = failed_;
    progress.elapsed_seconds = std::chrono::duration<double>(env_.Now() - begin_).count();
    progress_(progress);
  }

  Env& env_;
  FileSystem& files_;
  const std::vector<FleetScale>& scales_;
  const RunOptions& options_;
  const std::atomic<bool>& stop_;
  const ProgressCallback& progress_;
  std::vector<ScaleOutcome> outcomes_;
  std::deque<Waiting> waiting_;
  std::deque<Running> running_;
  Clock::time_point begin_;
  bool stopping_ = false;
  size_t done_ = 0;
  size_t failed_ = 0;
};

}  // namespace

std::vector<ScaleOutcome> RunFleet(FileSystem& files, const std::vector<FleetScale>& scales,
                                   const RunOptions& options, const std::atomic<bool>& stop,
                                   const ProgressCallback& progress, Env& env) {
  return Runner(env, files, scales, options, stop, progress).Run();
}

}  // namespace velk::fleet
