#pragma once

// What the job verbs of tevra-cli share: their options, the job opened with the engine
// (jobs/job_runner.h) and its refusals worded for the terminal. `job run` and `job lane` go
// through these.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "files/safe_file.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_plan.h"
#include "jobs/job_runner.h"

namespace tevra::cli {

QCommandLineOption allowReusedOption();
QString jobDescription(const char* what);
// A text from the command line as a message shows it.
std::string shown(const QString& s);
// Prints `line` on stdout at once.
void out(const std::string& line);
void printProblems(const std::vector<jobs::JobProblem>& problems);
std::string problemCount(std::size_t n);
// The one JOB argument, after the options of `p`. False when the command ends here.
bool parseJobCommand(QCommandLineParser& p, const QStringList& args, QString* job, int* status);
// The job read whole; false after printing what stops it from being made at all.
bool loadPlan(const QString& job, jobs::JobPlan* plan, int* status);
std::unique_ptr<HistoryStore> openStore(const HistoryLocation& where, HistoryStore::Open mode,
                                        int* status);

// The files a job command must not write: the job file and, with `plan`, its template and
// manifest; the history at `where`.
std::vector<KeptFile> jobKeptFiles(const QString& job, const jobs::JobPlan* plan,
                                   const HistoryLocation& where);

// Opens `job` with the engine: read whole, checked against the history at `where` and entered
// there. The trace LOG of `command` (empty: none) that would replace a file of the job or the
// history is a usage error, found before the history is touched. False after printing every
// problem; `status` then holds the exit status.
bool prepareJob(const QString& command, const QString& job, const QString& trace,
                const HistoryLocation& where, bool allowReused, jobs::OpenedJob* out, int* status);

// The outage's lines go to stderr; while it waits, events run and a signal stops the program.
jobs::JobRunner::Options runnerOptions(const char* program, bool allowReused);

}  // namespace tevra::cli
