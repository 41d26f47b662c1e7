// Links the interface's QML module into the binary.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavorin_UiPlugin)
