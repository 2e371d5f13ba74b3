// The work behaviours: the harvest trip between a source and a storage, repairing and building,
// and the wait in a lab or profession house.

#include "unitai/CAICinematic.h"

void CAICinematic::StartHarvestTrip() {}

void CAICinematic::LeaveLab() {}

void CAICinematic::StepWork(float) {}

void CAICinematic::StepHarvest(float) {}

void CAICinematic::StepRepairOrBuild(float) {}

void CAICinematic::StepLab(float) {}
