#pragma once

// The application's answers to the command input's links: picks through the cursor, the camera's
// move to a point, and the lasso frame's sprites drawn by the interface manager.

// Hangs the answers into every command input link still empty (a test's own stay).
void InstallCommandInputLinks();
