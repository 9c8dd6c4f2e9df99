#pragma once

#include <QList>
#include <QString>

// Checks of a SWORD module's files against its .conf, kept free of SWORD for the tests.
namespace ModuleIndex {

// The driver a verse-keyed compressed module is really written with. zCom/zText index
// files hold 10 bytes per verse, zCom4/zText4 12 bytes; indexBytes and expectedEntries
// are given per testament (an empty or missing file counts as 0 bytes and is not
// judged). When the sizes fit the stated driver, or fit neither, the stated driver is kept.
QString checkedDriver(const QString &statedDriver, const QList<qint64> &indexBytes,
                      const QList<qint64> &expectedEntries);

} // namespace ModuleIndex
