// The jobs' tables in the history: their schema steps, declared to the history's store, which
// runs them in version order with every other part's (history/schema_steps.h).
#include "history/schema_steps.h"

namespace tevra::jobs {

namespace {

[[maybe_unused]] const bool kDeclared = declareSchemaSteps({
    // 1 -> 2: jobs and their progress. The database itself keeps a row from being taken by
    // two runners at once or recorded as passed twice, so a runner killed at any point
    // leaves nothing that a re-run could count twice.
    {1,
     {
         "CREATE TABLE jobs ("
         " job_id TEXT PRIMARY KEY,"
         " name TEXT NOT NULL,"
         " file TEXT NOT NULL,"
         " row_count INTEGER NOT NULL CHECK (row_count > 0),"
         " created_ms BIGINT NOT NULL)",
         // One line per pager of a job. A row is 'taken' while a runner (one board of one
         // station) writes it, and only then has a claim; 'passed' only with the event that
         // passed it.
         "CREATE TABLE job_rows ("
         " job_id TEXT NOT NULL REFERENCES jobs (job_id),"
         " row_no INTEGER NOT NULL CHECK (row_no > 0),"
         " state TEXT NOT NULL CHECK (state IN ('pending', 'taken', 'passed', 'failed')),"
         " attempts INTEGER NOT NULL DEFAULT 0,"
         " claim_runner TEXT,"
         " claim_station TEXT,"
         " claim_lane TEXT,"
         " claim_process BIGINT,"
         " claimed_ms BIGINT,"
         " passed_event BIGINT UNIQUE REFERENCES events (id),"
         " PRIMARY KEY (job_id, row_no),"
         " CHECK ((state = 'taken') = (claim_runner IS NOT NULL AND claimed_ms IS NOT NULL)),"
         " CHECK ((state = 'passed') = (passed_event IS NOT NULL)))",
         "CREATE INDEX job_rows_open ON job_rows (job_id, state, row_no)",
         // Every write of a row, passed or not, with the event that records it.
         "CREATE TABLE job_attempts ("
         " event_id BIGINT PRIMARY KEY REFERENCES events (id),"
         " job_id TEXT NOT NULL,"
         " row_no INTEGER NOT NULL,"
         " passed INTEGER NOT NULL CHECK (passed IN (0, 1)),"
         " FOREIGN KEY (job_id, row_no) REFERENCES job_rows (job_id, row_no))",
         "CREATE INDEX job_attempts_row ON job_attempts (job_id, row_no)",
         "CREATE UNIQUE INDEX job_attempts_passed_once ON job_attempts (job_id, row_no) "
         "WHERE passed = 1",
     }},
    // 2 -> 3: a failed row the operator keeps failed (a pager that will not take its
    // table): no runner takes it until it is let go again.
    {2,
     {
         "ALTER TABLE job_rows ADD COLUMN kept_failed INTEGER NOT NULL DEFAULT 0 CHECK "
         "(kept_failed IN (0, 1))",
     }},
    // 3 -> 4: the capcodes the rows of jobs set, one pager each. Stations that check the
    // history before they write can still race each other; the key makes the second
    // pager's record fail inside the transaction that would record it.
    {3,
     {
         "CREATE TABLE job_capcodes ("
         " capcode BIGINT PRIMARY KEY,"
         " job_id TEXT NOT NULL,"
         " row_no INTEGER NOT NULL,"
         " event_id BIGINT NOT NULL REFERENCES events (id),"
         " table_hash TEXT NOT NULL)",
     }},
});

}  // namespace

}  // namespace tevra::jobs
