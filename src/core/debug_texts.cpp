#include "core/debug_texts.h"

#include "core/identification_commands.h"

namespace DebugDefaults {

QString comText()
{
    return QStringLiteral("dati su COM");
}

bool replyBoxFor(const QString &command, DebugBox *box)
{
    const IdentificationCommand *row = findIdentificationCommand(command);
    if (!row)
        return false;
    if (box)
        *box = row->replyBox;
    return true;
}

} // namespace DebugDefaults

void MemoryDebugTexts::load()
{
    m_text.clear();
    m_options.clear();
    for (const DataSet &set : dataSets())
        m_text[set.box] = set.testText();
    m_text[DebugBox::rtfCOM] = DebugDefaults::comText();
}
