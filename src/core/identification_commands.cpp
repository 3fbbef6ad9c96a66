#include "core/identification_commands.h"

std::span<const IdentificationCommand> identificationCommands()
{
    static const IdentificationCommand table[] = {
        {.command = PanelCommands::SLPE, .marker = u'P', .replyBox = DebugBox::txtSLPE},
        {.command = PanelCommands::SLRPRE, .marker = u'P', .replyBox = DebugBox::txtSLRPRE},
        {.command = PanelCommands::SJPE, .marker = u'P', .replyBox = DebugBox::txtSJPE},
        {.command = PanelCommands::SPE, .marker = u'P', .replyBox = DebugBox::txtSPE},
        {.command = PanelCommands::SRPRE, .marker = u'P', .replyBox = DebugBox::txtSRPRE},
        {.command = PanelCommands::SLVE, .marker = u'V', .replyBox = DebugBox::txtSLVE},
        {.command = PanelCommands::SJVE, .marker = u'V', .replyBox = DebugBox::txtSJVE},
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
