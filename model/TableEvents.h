#pragma once
// Tells the open windows that rows of a table were written, so that another
// window showing rows of the same owner can read them again.
#include <QObject>
#include <QString>
#include <QStringList>

class TableEvents : public QObject
{
    Q_OBJECT
public:
    static TableEvents *instance();
    // The rows of owner (its leading key values) in table base were written
    // by writer.
    static void announce(const QString &base, const QStringList &owner, const QObject *writer);

signals:
    void rowsWritten(const QString &base, const QStringList &owner, const QObject *writer);
};
