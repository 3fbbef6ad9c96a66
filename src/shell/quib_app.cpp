#include "shell/quib_app.h"

#include "shell/main_window.h"
#include "shell/start_up.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

namespace {
const QString iconResource = QStringLiteral(":/icons/quib.png");
}

QuibApp::QuibApp() : m_debugWindow(m_state, m_settings) {}

QuibApp::~QuibApp() = default;

void QuibApp::StartUp()
{
    loadProgramState(m_state, m_settings);
    if (QFile::exists(iconResource))
        QApplication::setWindowIcon(QIcon(iconResource));
    m_mainWindow = std::make_unique<MainWindow>(m_state, m_settings, m_debugWindow);
    m_mainWindow->show();
}
