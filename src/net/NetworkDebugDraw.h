#pragma once

// The network session's debug text, drawn once a frame while the debug drawing is on: a client's
// ping; the host's traffic of the last second and each client slot's last state batch; and, with
// the console's "DrawNetworkGraphs", four traffic graphs.

class CNetworkManager;

// Registers "DrawNetworkGraphs" (once; the console must exist).
void RegisterNetworkDebugVariables();
void DrawNetworkDebugInfo(const CNetworkManager& network);
