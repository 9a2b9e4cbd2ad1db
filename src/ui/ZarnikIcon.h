#pragma once

#include <QIcon>

// The application icon, drawn for this program (zarnik.xpm).
QIcon zarnikIcon();
