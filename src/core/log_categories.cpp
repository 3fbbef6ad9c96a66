#include "core/log_categories.h"

// Below warning: a plain run writes nothing of them, debug and info included.
Q_LOGGING_CATEGORY(lcLink, "quib.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHttp, "quib.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "quib.session", QtWarningMsg)
