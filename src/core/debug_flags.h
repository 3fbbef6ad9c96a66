#pragma once

// The debug window's switches an updater obeys: with debug mode on and writing off, the
// commands go to the progress log instead of the panel.
struct DebugFlags
{
    bool debugMode = false;
    bool writeToPanel = true; // "scrive sul pannello"
    // The texts are the debug window's own (local data), not downloads: a missing prize line
    // is a zero prize there, as the window's test text needs.
    bool localTexts = false;

    bool listingOnly() const { return debugMode && !writeToPanel; }
};
