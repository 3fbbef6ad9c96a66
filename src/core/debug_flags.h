#pragma once

// The debug window's switches an updater obeys: with debug mode on and writing off, the
// commands go to the progress log instead of the panel.
struct DebugFlags
{
    bool debugMode = false;
    bool writeToPanel = true; // "scrive sul pannello"

    bool listingOnly() const { return debugMode && !writeToPanel; }
};
