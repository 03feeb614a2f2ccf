#pragma once
// The report windows' worker: the shared one-thread job queue.
#include "foundations/platform/job_worker.hpp"

namespace q58::reports::ui {

using foundations::JobWorker;

}  // namespace q58::reports::ui
