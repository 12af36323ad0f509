#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "jobs/job_plan.h"
#include "jobs/job_progress.h"

namespace tevra::jobs {

// The capcodes the rows set that the history shows on another pager: any event with that
// capcode, except the events of this job's same row and a read or verify whose table is the
// row's own (the same pager looked at since). A passed write of the row's very table by another
// job, another row or the window counts: that pager left the bench. One problem per row and
// capcode, naming the latest such event.
std::optional<std::vector<JobProblem>> historyDuplicates(const JobPlan& plan, JobProgress& progress,
                                                         QString* why);

}  // namespace tevra::jobs
