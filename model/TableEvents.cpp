#include "TableEvents.h"

TableEvents *TableEvents::instance()
{
    static TableEvents events;
    return &events;
}

void TableEvents::announce(const QString &base, const QStringList &owner, const QObject *writer)
{
    emit instance()->rowsWritten(base, owner, writer);
}
