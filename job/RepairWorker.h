// One repair job: clear the work files of earlier jobs, load the damaged
// file, tell a binary Word document from an Open XML package by content,
// hand it to the matching engine, and report the outcome to the repair page.
#pragma once

#include "job/RepairEngines.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

class RepairPageLink;

// Where and with what a job works.
struct RepairSetup {
    std::filesystem::path workFolder;  // the private temporary folder
    RepairEngines engines;
};

// The program's own: the private temporary folder and the installed engines.
RepairSetup DefaultRepairSetup();

enum class RepairOutcome {
    Repaired,       // the result waits in the work folder; the page was torn down
    Failed,         // the user was told messageKey; back to the first page
    EndedByEngine,  // an engine told the user and closed the page itself
};

struct RepairResult {
    RepairOutcome outcome = RepairOutcome::Failed;
    std::string messageKey;  // the language key of the failure message
};

// Runs a whole job on the calling thread and reports through page.
RepairResult RunRepairJob(RepairPageLink* page, const RepairSetup& setup);

// The worker thread's procedure: RunRepairJob with the default setup.
// Always 0.
std::int32_t RepairWorker(RepairPageLink* page);

// Starts the job on a new thread and records it in g_repairThread. The page
// sets g_repairRunning to 1 first; the caller joins or detaches the thread.
std::thread StartRepairWorker(RepairPageLink* page, RepairSetup setup = DefaultRepairSetup());
