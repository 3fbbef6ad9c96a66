#pragma once

// The debug window's boxes and options, by the names of its controls.
enum class DebugBox {
    rtfEstr,
    rtfRita,
    rtfSupe,
    txtMsg,
    rtfCOM,
    rtfDbg,
    txtSLPE,
    txtSLRPRE,
    txtSJPE,
    txtSPE,
    txtSRPRE,
    txtSLVE,
    txtSJVE,
};

enum class DebugOption {
    chkDbgUseLocalFiles,
    chkDbgEmulator,
    chkDbgCOM,
};
