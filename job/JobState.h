// The values the repair job shares between the user-interface thread, the
// worker and the engines.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CEzWordAutomation;
class RepairPageLink;

// 1 while the job may go on; 0 once it was cancelled (the page clears it with
// an exchange) or has ended. The engines poll it at their checkpoints.
extern std::atomic<std::int32_t> g_repairRunning;

// The page of the running job; set by the worker from its argument, cleared
// by the page or the job's reaper when it goes (each clears only the page
// it knows, with a compare-and-swap, never a newer job's).
extern std::atomic<RepairPageLink*> g_repairPage;

// The worker thread's handle while a worker exists (0 when none); closing
// the main frame while it is set cancels the job and waits for the worker.
extern std::atomic<std::thread::native_handle_type> g_repairThread;

// The process-wide Word automation object: created at start-up, replaced by
// a fresh one at the start of every job. The program releases it before it
// ends; it is never destroyed by a static destructor.
CEzWordAutomation* GetWordAutomation();
void ReplaceWordAutomation(std::unique_ptr<CEzWordAutomation> word);
void ReleaseWordAutomation();
