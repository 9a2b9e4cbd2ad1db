#include "ui/ZarnikIcon.h"

#include <QPixmap>

#include "ui/zarnik.xpm"

QIcon zarnikIcon() { return QIcon(QPixmap(zarnik_xpm)); }
