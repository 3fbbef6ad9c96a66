#include "core/identification_commands.h"

std::span<const IdentificationCommand> identificationCommands()
{
    using namespace PanelCommands;
    using enum DebugBox;
    static const IdentificationCommand table[] = {
        {.command = SLPE, .marker = u'P', .replyBox = txtSLPE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SLRPRE, .marker = u'P', .replyBox = txtSLRPRE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SJPE, .marker = u'P', .replyBox = txtSJPE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SPE, .marker = u'P', .replyBox = txtSPE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SRPRE, .marker = u'P', .replyBox = txtSRPRE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SLVE, .marker = u'V', .replyBox = txtSLVE, .timeoutMs = IdentifyTimeoutMs},
        {.command = SJVE, .marker = u'V', .replyBox = txtSJVE, .timeoutMs = IdentifyTimeoutMs},
    };
    return table;
}

const IdentificationCommand *findIdentificationCommand(const QString &command)
{
    for (const IdentificationCommand &row : identificationCommands())
        if (row.command == command)
            return &row;
    return nullptr;
}
